#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

namespace pad {

// Uncompressed Windows bitmaps, the one codec of the program: a strict decoder for the carried
// images and the value images read back, and the deterministic encoders the asset generator
// writes the carried images with. (The value images themselves are written by Qt's writer, as
// the program always has.)

// Decodes a bitmap of 1, 8 or 24 bits per pixel, bottom-up or top-down. Null for anything else,
// and for a file whose size, header and pixel data do not agree to the byte. Our own small
// decoder also spares start-up Qt's scan of its image-format plugins.
QImage decodeBitmap(QByteArrayView bytes);

// BITMAPINFOHEADER, bottom-up rows, every byte depending on the pixels alone (Qt's writer fills
// the row padding of one-bit images with whatever its buffer held). Both throw
// std::invalid_argument for a null image.
//
// One bit per pixel: index 0 black for the pixels isBlack() counts as black, index 1 white.
QByteArray encodeOneBitBitmap(const QImage& image);
// 24 bits per pixel: blue, green, red.
QByteArray encodeRgbBitmap(const QImage& image);

} // namespace pad
