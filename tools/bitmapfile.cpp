/*
 * Serialises a picture into the bytes of an uncompressed Windows bitmap, as one bit per pixel or
 * as 24-bit colour. Both encoders refuse a null image, write the headers, then append the rows
 * from the bottom one up. The header sizes and the rows use the same padding rule, so the lengths
 * the headers state match the bytes that follow. Every multi-byte header field goes out low byte
 * first.
 */
#include "bitmapfile.h"

#include "ink.h"

#include <cstdint>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr std::int32_t kPixelsPerMetre = 3780;   // 96 dpi

void putU16(QByteArray& out, std::uint16_t v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void putU32(QByteArray& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xff));
}

int paddedRowBytes(int width, int bitsPerPixel)
{
    // Rows are padded to a multiple of four bytes: 10 pixels at 1 bit give (10 + 31) / 32 * 4 = 4
    // bytes, 3 pixels at 24 bits give 103 / 32 * 4 = 12.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

QByteArray headers(const QImage& image, int bitsPerPixel, int paletteEntries)
{
    const std::uint32_t imageBytes = std::uint32_t(paddedRowBytes(image.width(), bitsPerPixel) * image.height());
    // Four bytes per palette entry sit between headers and pixels: 14 + 40 + 8 = 62 for two
    // entries, 54 for none. The caller must append exactly that many entries before the first row.
    const std::uint32_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * paletteEntries;
    QByteArray out;
    out.append("BM");
    putU32(out, pixelOffset + imageBytes);
    putU32(out, 0);
    putU32(out, pixelOffset);
    putU32(out, kInfoHeaderSize);
    putU32(out, std::uint32_t(image.width()));
    putU32(out, std::uint32_t(image.height()));   // positive: rows bottom-up
    putU16(out, 1);
    putU16(out, std::uint16_t(bitsPerPixel));
    putU32(out, 0);   // BI_RGB
    putU32(out, imageBytes);
    putU32(out, kPixelsPerMetre);
    putU32(out, kPixelsPerMetre);
    putU32(out, std::uint32_t(paletteEntries));
    putU32(out, 0);   // all colours important
    return out;
}

void requirePicture(const QImage& image)
{
    if (image.isNull())
        throw std::invalid_argument("cannot encode an empty picture as a bitmap");
}

} // namespace

QByteArray encodeOneBitBmp(const QImage& image)
{
    requirePicture(image);
    QByteArray out = headers(image, 1, 2);
    putU32(out, 0x000000);   // index 0: black
    putU32(out, 0xffffff);   // index 1: white
    const int rowBytes = paddedRowBytes(image.width(), 1);
    for (int y = image.height() - 1; y >= 0; --y) {
        // The zeroed row starts out all black with its padding set, so only the pixels that are
        // not ink need a bit. The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < image.width(); ++x)
            if (!isInk(image.pixel(x, y)))
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

QByteArray encodeRgbBmp(const QImage& image)
{
    requirePicture(image);
    QByteArray out = headers(image, 24, 0);
    const int rowBytes = paddedRowBytes(image.width(), 24);
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            row[3 * x] = char(qBlue(pixel));
            row[3 * x + 1] = char(qGreen(pixel));
            row[3 * x + 2] = char(qRed(pixel));
        }
        out.append(row);
    }
    return out;
}

} // namespace assetgen
