#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace sim {

// A one-bit raster (QImage::Format_Mono, index 0 black, 1 white) with the few operations the
// pad performs on its displays. Every operation clips to the surface: a rectangle partly or
// wholly outside is never an error. Rows are changed a byte at a time, never a pixel at a time
// through QImage, so a full-display operation costs microseconds.
class OneBitSurface {
public:
    // White all over.
    OneBitSurface(int width, int height);

    // A white one-bit image of that size, in the layout every surface and reduced picture shares.
    static QImage blankImage(int width, int height);

    const QImage& image() const { return m_image; }
    QRect bounds() const { return m_image.rect(); }

    // The part of x, y, w, h on the surface; empty when w or h is not positive.
    QRect clip(int x, int y, int w, int h) const;

    bool isWhite(int x, int y) const;   // x, y on the surface

    void fill(const QRect& rect, bool white);
    void invert(const QRect& rect);
    // Copies rect from a surface of the same size.
    void copyFrom(const OneBitSurface& source, const QRect& rect);

    // Draws the top-left crop of a one-bit picture (as blankImage lays it out) with its top-left
    // at `at`; never scales. blackOnly leaves the surface's pixels under white ones as they were.
    // Returns the rectangle changed.
    QRect drawPicture(const QImage& oneBit, QPoint at, QSize crop, bool blackOnly);

    // A black 1-pixel line from a to b (both ends included), drawn only inside clipRect.
    // Returns the rectangle changed (empty when nothing was drawn).
    QRect drawLine(QPoint a, QPoint b, const QRect& clipRect);

    // Writes an 8-bit grey rendering into rect: grey below mid turns black; the rest turns white
    // where whiteWithin contains it and is left alone elsewhere. grey has the surface's size.
    void takeGrey(const QImage& grey, const QRect& rect, const QRect& whiteWithin);

private:
    QImage m_image;
};

} // namespace sim
