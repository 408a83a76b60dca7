#pragma once

// Where a view shows the pad's display and how its points map to display pixels: one home for
// every view of the simulated pad, whichever toolkit draws it (the Qt widgets here, the virtual
// pad's native windows on Windows), and for a host that plays a customer's pen on one of them.
// Only Qt's geometry and painting types; no widget.

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

class QPainter;

namespace sim {

enum class Scaling {
    Smooth,        // any size, the pixels averaged: small text stays readable when reduced
    WholePixels,   // the largest whole scale that fits, each pixel a crisp square
};

// Where a view of this size shows the display, aspect kept and centred, in view coordinates.
// Whole pixels start on a whole view pixel. Empty for a view of no size.
QRectF shownRect(QSizeF view, Scaling scaling);
// View pixels per display pixel (whole with WholePixels, at least 1 there).
double displayScale(QSizeF view, Scaling scaling);
// Display coordinates of a view point, unbounded (the pen follows past the edge once down);
// nullopt for a view of no size.
std::optional<QPointF> displayPosition(QSizeF view, Scaling scaling, QPointF at);
// The display pixel under a view point; nullopt off the shown display.
std::optional<QPoint> displayPixelAt(QSizeF view, Scaling scaling, QPointF at);
// The centre of a display pixel in view coordinates: where a customer's pen touches it.
QPointF pixelCentre(QSizeF view, Scaling scaling, QPoint displayPixel);
// The part of the view a change of this display rectangle repaints (with a margin for the
// smoothing), clipped to the view.
QRect viewRectOf(QSizeF view, Scaling scaling, const QRect& displayRect);
// Paints the part `dirty` of a view: the bezel, and the display scaled over it.
void paintDisplay(QPainter& painter, const QRect& dirty, QSizeF view, Scaling scaling, const QImage& display);
// The whole scale a pad window opens at on a screen of this available size: the largest that
// fits the display in 80 % of it, at least 1.
int openingScale(QSize available);

} // namespace sim
