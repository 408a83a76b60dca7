#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

namespace pad {

// Uncompressed Windows bitmaps, the one codec of the program: a strict decoder for the carried
// images and the value images read back, and the encoders the asset generator writes the
// carried images with and Begin writes the value images with.

// Decodes a bitmap of 1, 8 or 24 bits per pixel, bottom-up or top-down. Null for anything else,
// and for a file whose size, header and pixel data do not agree to the byte. Our own small
// decoder also spares start-up Qt's scan of its image-format plugins.
QImage decodeBitmap(QByteArrayView bytes);

// BITMAPINFOHEADER, bottom-up rows, every byte depending on the pixels alone, and on the
// resolution only where one is asked for (Qt's writer fills the row padding of one-bit images
// with whatever its buffer held). Both throw std::invalid_argument for a null image.
//
// One bit per pixel: index 0 black for the pixels isBlack() counts as black, index 1 white.
QByteArray encodeOneBitBitmap(const QImage& image);

// Where a 24-bit bitmap's header takes its resolution from: 96 dpi always (the carried images,
// whose bytes must not depend on the screen the generator ran on), or the image's own
// dotsPerMeterX/Y, which is what Qt's "BMP" writer records (the value images, whose files stay
// byte for byte what that writer made of them).
enum class BitmapResolution { Fixed96Dpi, OfImage };

// 24 bits per pixel: blue, green, red of the image as Qt converts it to RGB32, rows padded with
// zero bytes.
QByteArray encodeRgbBitmap(const QImage& image, BitmapResolution resolution = BitmapResolution::Fixed96Dpi);

} // namespace pad
