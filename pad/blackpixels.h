#pragma once

#include <QImage>
#include <QRect>

namespace pad {

// The one rule for "this pixel counts as black" on a one-bit pad: darker than mid grey. The
// simulated pad reduces pictures and text by it, the asset generator writes one-bit images by
// it, and the tests read pixels by it.
constexpr int kMidGrey = 128;

constexpr bool isBlackGrey(int grey) { return grey < kMidGrey; }
inline bool isBlack(QRgb pixel) { return isBlackGrey(qGray(pixel)); }

// The smallest rectangle holding every black pixel of image within area (clipped to the
// image); null when there is none. Any image format.
QRect blackBounds(const QImage& image, QRect area);
QRect blackBounds(const QImage& image);

} // namespace pad
