#include "sim/padgeometry.h"

#include "sim/deviceprofile.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

const QColor kBezel(58, 60, 64);
constexpr QSize kDisplaySize(DeviceProfile::kWidth, DeviceProfile::kHeight);
constexpr double kOpeningShare = 0.8;   // of the screen's available area
// Smooth scaling blends each display pixel into its neighbours' view pixels too.
constexpr int kSmoothMargin = 2;
// Qt's raster engine hands a scaled fill of about a hundred rows or more to its thread pool,
// whose threads start on first use: a millisecond of the operator window's first paint. Bands
// of fewer rows stay on the painting thread.
constexpr int kSmoothBandRows = 48;

// View pixels per display pixel of a shown rectangle, as every mapping below divides by it.
double scaleOf(const QRectF& shown)
{
    return shown.width() / kDisplaySize.width();
}

QPoint floorOf(QPointF at)
{
    return {int(std::floor(at.x())), int(std::floor(at.y()))};
}

} // namespace

double displayScale(QSizeF view, Scaling scaling)
{
    const double fit = std::min(view.width() / kDisplaySize.width(), view.height() / kDisplaySize.height());
    return scaling == Scaling::WholePixels ? std::max(1.0, std::floor(fit)) : fit;
}

QRectF shownRect(QSizeF view, Scaling scaling)
{
    if (view.isEmpty())
        return {};
    const QSizeF shown = QSizeF(kDisplaySize) * displayScale(view, scaling);
    QPointF origin((view.width() - shown.width()) / 2, (view.height() - shown.height()) / 2);
    if (scaling == Scaling::WholePixels)
        origin = QPointF(std::floor(origin.x()), std::floor(origin.y()));
    return {origin, shown};
}

std::optional<QPointF> displayPosition(QSizeF view, Scaling scaling, QPointF at)
{
    const QRectF shown = shownRect(view, scaling);
    if (shown.isEmpty())
        return std::nullopt;
    return (at - shown.topLeft()) / scaleOf(shown);
}

std::optional<QPoint> displayPixelAt(QSizeF view, Scaling scaling, QPointF at)
{
    const std::optional<QPointF> position = displayPosition(view, scaling, at);
    if (!position)
        return std::nullopt;
    const QPoint pixel = floorOf(*position);
    if (!QRect(QPoint(), kDisplaySize).contains(pixel))
        return std::nullopt;
    return pixel;
}

QPointF pixelCentre(QSizeF view, Scaling scaling, QPoint displayPixel)
{
    const QRectF shown = shownRect(view, scaling);
    return shown.topLeft() + (QPointF(displayPixel) + QPointF(0.5, 0.5)) * scaleOf(shown);
}

QRect viewRectOf(QSizeF view, Scaling scaling, const QRect& displayRect)
{
    const QRectF shown = shownRect(view, scaling);
    const double scale = scaleOf(shown);
    const QRectF mapped(shown.topLeft() + QPointF(displayRect.topLeft()) * scale, QSizeF(displayRect.size()) * scale);
    const int margin = scaling == Scaling::Smooth ? kSmoothMargin : 0;
    return mapped.toAlignedRect().adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(), view.toSize()));
}

void paintDisplay(QPainter& painter, const QRect& dirty, QSizeF view, Scaling scaling, const QImage& display)
{
    painter.fillRect(dirty, kBezel);
    const QRectF shown = shownRect(view, scaling);
    if (shown.isEmpty())
        return;
    // Only the part of the display under the dirty rectangle, with a margin for the smoothing.
    const double scale = scaleOf(shown);
    const QRectF asked((QPointF(dirty.topLeft()) - shown.topLeft()) / scale, QSizeF(dirty.size()) / scale);
    const int margin = scaling == Scaling::Smooth ? kSmoothMargin : 0;
    const QRect source = asked.toAlignedRect().adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(), kDisplaySize));
    if (source.isEmpty())
        return;
    const QRectF target(shown.topLeft() + QPointF(source.topLeft()) * scale, QSizeF(source.size()) * scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaling == Scaling::Smooth);
    if (scaling != Scaling::Smooth) {
        painter.drawImage(target, display, source);
        return;
    }
    // Qt blends a one-bit picture through its slow general path, three times the work of the
    // 32-bit one: the part shown is converted first, which changes no pixel (the conversion is
    // exact, and a part drawn whole is sampled as that part of the display is). Each band is the
    // same drawing clipped, so the bands meet without a seam.
    const QImage part = display.copy(source).convertToFormat(QImage::Format_RGB32);
    const QRect rows = dirty.intersected(target.toAlignedRect());
    for (int top = rows.top(); top <= rows.bottom(); top += kSmoothBandRows) {
        painter.save();
        painter.setClipRect(QRect(rows.left(), top, rows.width(), std::min(kSmoothBandRows, rows.bottom() + 1 - top)),
                            Qt::IntersectClip);
        painter.drawImage(target, part);
        painter.restore();
    }
}

int openingScale(QSize available)
{
    const double fit = std::min(kOpeningShare * available.width() / kDisplaySize.width(),
                                kOpeningShare * available.height() / kDisplaySize.height());
    return std::max(1, int(fit));
}

} // namespace sim
