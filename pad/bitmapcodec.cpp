/*
 * Converts between images and uncompressed BMP files held in memory. The decoder checks the header
 * against the byte count before it converts a row, and answers with a null image where something
 * does not fit. Both encoders keep one order: refuse a null picture, refuse one too large, let
 * withHeaders allocate the file and write its headers, then fill in the rest through the pointer
 * it hands back. Their refusals are exceptions.
 */
#include "pad/bitmapcodec.h"

#include "pad/blackpixels.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace pad {

namespace {

std::uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would run into
    // the sign bit. Reading by bytes also works at unaligned offsets and on either byte order.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;
constexpr std::int32_t kMaxSide = 4096;
constexpr std::int32_t kPixelsPerMetre = 3780;   // 96 dpi

// out is a reference and moves past what was written, so the order of the putU16 and putU32 calls
// is the layout of the file.
void putU16(char*& out, std::uint16_t v)
{
    *out++ = char(v & 0xff);
    *out++ = char(v >> 8);
}

void putU32(char*& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = char((v >> shift) & 0xff);
}

std::int64_t paddedRowBytes(int width, int bitsPerPixel)
{
    // Rows fill whole 4-byte units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 units,
    // so 32 bytes for 30 bytes of pixels.
    return (std::int64_t(width) * bitsPerPixel + 31) / 32 * 4;
}

std::uint32_t pixelOffsetOf(int paletteEntries)
{
    // 54 bytes without a palette, 62 with two entries.
    return std::uint32_t(kFileHeader + kInfoHeader + 4 * std::size_t(paletteEntries));
}

// A BMP says its sizes in 32 bits, which readers take as signed: a picture past them has no BMP,
// rather than one whose sizes wrapped. Checked before any pixel is converted.
void requireBitmapSize(const QImage& image, int bitsPerPixel, int paletteEntries)
{
    const std::int64_t wholeImage = paddedRowBytes(image.width(), bitsPerPixel) * image.height();
    if (wholeImage > std::int64_t(INT32_MAX) - pixelOffsetOf(paletteEntries)) {
        throw std::length_error("cannot encode a picture of " + std::to_string(image.width()) + " x "
                                + std::to_string(image.height()) + " as a bitmap: it would take more than the 2 GiB a bitmap's sizes can say");
    }
}

struct PixelsPerMetre {
    std::int32_t x;
    std::int32_t y;
};

// The whole file, zero-filled after its headers: the palette and the pixel rows, their padding
// included, are the caller's to fill in from where the returned pointer stands.
QByteArray withHeaders(const QImage& image, int bitsPerPixel, int paletteEntries, PixelsPerMetre resolution,
                       char*& rest)
{
    // The cast to 32 bits loses nothing only because the encoders call requireBitmapSize first,
    // with the same depth and palette.
    const auto imageBytes = std::uint32_t(paddedRowBytes(image.width(), bitsPerPixel) * image.height());
    const std::uint32_t pixelOffset = pixelOffsetOf(paletteEntries);
    // The encoders depend on this zero fill: neither writes the row padding, and the one-bit
    // encoder only ever sets bits.
    QByteArray bytes(qsizetype(pixelOffset + imageBytes), '\0');
    char* out = bytes.data();
    *out++ = 'B';
    *out++ = 'M';
    putU32(out, pixelOffset + imageBytes);
    putU32(out, 0);
    putU32(out, pixelOffset);
    putU32(out, kInfoHeader);
    putU32(out, std::uint32_t(image.width()));
    putU32(out, std::uint32_t(image.height()));   // positive: rows bottom-up
    putU16(out, 1);
    putU16(out, std::uint16_t(bitsPerPixel));
    putU32(out, 0);   // BI_RGB
    putU32(out, imageBytes);
    putU32(out, std::uint32_t(resolution.x));
    putU32(out, std::uint32_t(resolution.y));
    putU32(out, std::uint32_t(paletteEntries));
    putU32(out, 0);   // all colours important
    rest = out;
    return bytes;
}

// Has to come before the size check, which a null image, 0 x 0, would pass.
void requirePicture(const QImage& image)
{
    if (image.isNull())
        throw std::invalid_argument("cannot encode an empty picture as a bitmap");
}

} // namespace

QImage decodeBitmap(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = std::size_t(bytes.size());
    // The fixed offsets read below all lie within these 54 bytes.
    if (size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M')
        return {};
    const std::uint32_t pixelsAt = le32(data + 10);
    const std::uint32_t infoSize = le32(data + 14);
    const auto width = std::int32_t(le32(data + 18));
    const auto rawHeight = std::int32_t(le32(data + 22));
    const std::uint16_t planes = le16(data + 26);
    const std::uint16_t bits = le16(data + 28);
    const std::uint32_t compression = le32(data + 30);
    std::uint32_t colours = le32(data + 46);
    if (infoSize < kInfoHeader || planes != 1 || compression != 0 || (bits != 1 && bits != 8 && bits != 24))
        return {};
    // The lower bound on the height also shuts out INT32_MIN, whose negation below would overflow.
    if (width <= 0 || width > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide || rawHeight > kMaxSide)
        return {};
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;

    const std::size_t paletteAt = kFileHeader + infoSize;
    // Zero stands for a full palette, 2 or 256 entries, and must be resolved before the bounds
    // check that follows.
    if (bits <= 8 && colours == 0)
        colours = 1u << bits;
    if (bits <= 8 && (colours > (1u << bits) || paletteAt + 4 * std::size_t(colours) > size))
        return {};
    const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    // The file must be exactly what its header says: a cut or padded file is damaged, and
    // reading it anyway would show rows that were never written.
    if (le32(data + 2) != size || pixelsAt > size || stride * std::size_t(height) != size - pixelsAt)
        return {};

    // The palette as pixels, once: the rows below are the start-up's hottest loop.
    QRgb palette[256];
    // A 24-bit file's colour count has not been checked against the array, so the loop must not
    // run for one.
    for (std::uint32_t i = 0; bits <= 8 && i < colours; ++i) {
        const unsigned char* c = data + paletteAt + 4 * i;
        // Entries are stored blue, green, red; qRgb takes red first.
        palette[i] = qRgb(c[2], c[1], c[0]);
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Bottom-up files start with the lowest row: with height 3, y = 0 reads stored row 2.
        const unsigned char* row = data + pixelsAt + stride * std::size_t(bottomUp ? height - 1 - y : y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (bits == 24) {
            for (int x = 0; x < width; ++x, row += 3)
                out[x] = qRgb(row[2], row[1], row[0]);
        } else if (bits == 8) {
            for (int x = 0; x < width; ++x) {
                // Entries from colours on were never filled in, so an index past them rejects the
                // whole file.
                if (row[x] >= colours)
                    return {};
                out[x] = palette[row[x]];
            }
        } else if (colours == 2) {
            // Every index names a colour: eight pixels a byte, unchecked.
            for (int x = 0; x < width; x += 8) {
                const unsigned byte = row[x >> 3];
                // The last byte may be partly used: width 10 gives 8 pixels, then 2. The leftmost
                // pixel is the highest bit.
                const int end = std::min(8, width - x);
                for (int bit = 0; bit < end; ++bit)
                    out[x + bit] = palette[(byte >> (7 - bit)) & 1u];
            }
        } else {
            // Here the palette has a single entry, so a set bit names no colour and the file is
            // refused.
            for (int x = 0; x < width; ++x) {
                const unsigned index = (row[x >> 3] >> (7 - (x & 7))) & 1u;
                if (index >= colours)
                    return {};
                out[x] = palette[index];
            }
        }
    }
    return image;
}


QByteArray encodeOneBitBitmap(const QImage& image)
{
    requirePicture(image);
    requireBitmapSize(image, 1, 2);
    char* out = nullptr;
    QByteArray bytes = withHeaders(image, 1, 2, {kPixelsPerMetre, kPixelsPerMetre}, out);
    putU32(out, 0x000000);   // index 0: black
    putU32(out, 0xffffff);   // index 1: white
    const std::int64_t rowBytes = paddedRowBytes(image.width(), 1);
    for (int y = image.height() - 1; y >= 0; --y, out += rowBytes) {
        // Only pixels that are not black set a bit, as the buffer starts out as index 0. For x =
        // 10 that is 0x20 in byte 1.
        for (int x = 0; x < image.width(); ++x)
            if (!isBlack(image.pixel(x, y)))
                out[x / 8] = char(out[x / 8] | (0x80 >> (x % 8)));
    }
    return bytes;
}

QByteArray encodeRgbBitmap(const QImage& image, BitmapResolution resolution)
{
    requirePicture(image);
    requireBitmapSize(image, 24, 0);
    // RGB32 stores each pixel as one QRgb, which lets the loop below read scan lines through a
    // QRgb pointer.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const PixelsPerMetre pixelsPerMetre = resolution == BitmapResolution::OfImage
        ? PixelsPerMetre{rgb.dotsPerMeterX(), rgb.dotsPerMeterY()}
        : PixelsPerMetre{kPixelsPerMetre, kPixelsPerMetre};
    char* out = nullptr;
    QByteArray bytes = withHeaders(rgb, 24, 0, pixelsPerMetre, out);
    const int width = rgb.width();
    const std::int64_t rowBytes = paddedRowBytes(width, 24);
    auto* rows = reinterpret_cast<unsigned char*>(out);
    // p covers the pixels and rows advances by the padded length: at width 3 that is 9 bytes of
    // 12, and the last 3 stay zero.
    for (int y = rgb.height() - 1; y >= 0; --y, rows += rowBytes) {
        const auto* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        unsigned char* p = rows;
        for (int x = 0; x < width; ++x, p += 3) {
            const QRgb pixel = pixels[x];
            p[0] = static_cast<unsigned char>(qBlue(pixel));
            p[1] = static_cast<unsigned char>(qGreen(pixel));
            p[2] = static_cast<unsigned char>(qRed(pixel));
        }
    }
    return bytes;
}

} // namespace pad
