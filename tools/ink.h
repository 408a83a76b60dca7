#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>

namespace assetgen {

// Every canvas of the generator is a QImage in Format_RGB32 on white; a pixel is ink when it is
// darker than mid grey, the same rule the pad uses to reduce a picture to one bit.
inline bool isInk(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// The smallest rectangle holding every ink pixel of image within area; null when there is none.
inline QRect inkBounds(const QImage& image, QRect area)
{
    area &= image.rect();
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isInk(line[x])) {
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

inline QRect inkBounds(const QImage& image)
{
    return inkBounds(image, image.rect());
}

} // namespace assetgen
