/*
 * Finds the extent of the black pixels by scanning the clipped area once and widening four edges.
 */
#include "pad/blackpixels.h"

#include <algorithm>

namespace pad {

QRect blackBounds(const QImage& image, QRect area)
{
    area &= image.rect();
    // Other formats do not store a QRgb per pixel, so they go through the slower pixel().
    const bool rgb32 = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    // The edges start inside out, so right stays below left if nothing is black.
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isBlack(rgb32 ? line[x] : image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect blackBounds(const QImage& image)
{
    return blackBounds(image, image.rect());
}

} // namespace pad
