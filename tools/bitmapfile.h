#pragma once

#include <QByteArray>
#include <QImage>

namespace assetgen {

// Uncompressed Windows bitmaps (BITMAPINFOHEADER, bottom-up rows), encoded here rather than by
// Qt: Qt's writer fills the row padding of one-bit images with whatever its buffer held, so its
// files differ from run to run. Every byte below depends on the pixels alone.

// One bit per pixel: index 0 black for ink (darker than mid grey), index 1 white for the rest.
QByteArray encodeOneBitBmp(const QImage& image);

// 24 bits per pixel, blue, green, red.
QByteArray encodeRgbBmp(const QImage& image);

} // namespace assetgen
