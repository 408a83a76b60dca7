#include "sim/onebitreduction.h"

#include "pad/blackpixels.h"
#include "sim/onebitsurface.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

namespace {

constexpr std::array<std::array<int, 8>, 8> kBayer{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

bool isGrey(QRgb rgb)
{
    return qRed(rgb) == qGreen(rgb) && qGreen(rgb) == qBlue(rgb);
}

// One row as non-premultiplied QRgb; the common formats are read straight from the scan line.
void readRow(const QImage& picture, int y, std::vector<QRgb>& out)
{
    const int width = picture.width();
    const uchar* line = picture.constScanLine(y);
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        const auto* pixels = reinterpret_cast<const QRgb*>(line);
        for (int x = 0; x < width; ++x)
            out[std::size_t(x)] = picture.format() == QImage::Format_RGB32 ? (pixels[x] | 0xff000000u) : pixels[x];
        return;
    }
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        const bool msbFirst = picture.format() == QImage::Format_Mono;
        const QList<QRgb> table = picture.colorTable();
        for (int x = 0; x < width; ++x) {
            const int index = msbFirst ? (line[x >> 3] >> (7 - (x & 7))) & 1 : (line[x >> 3] >> (x & 7)) & 1;
            out[std::size_t(x)] = index < table.size() ? table[index] : qRgb(0, 0, 0);
        }
        return;
    }
    default:
        for (int x = 0; x < width; ++x)
            out[std::size_t(x)] = picture.pixel(x, y);
        return;
    }
}

int greyOverWhite(QRgb rgb)
{
    const int alpha = qAlpha(rgb);
    return (qGray(rgb) * alpha + 255 * (255 - alpha) + 127) / 255;
}

} // namespace

QImage reduceToOneBit(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const int width = picture.width();
    const int height = picture.height();
    std::vector<QRgb> row(std::size_t(width), 0);

    bool colour = false;
    for (int y = 0; y < height && !colour; ++y) {
        readRow(picture, y, row);
        for (const QRgb rgb : row) {
            if (!isGrey(rgb)) {
                colour = true;
                break;
            }
        }
    }

    QImage out = OneBitSurface::blankImage(width, height);
    for (int y = 0; y < height; ++y) {
        readRow(picture, y, row);
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int grey = greyOverWhite(row[std::size_t(x)]);
            // Dither: white where grey beats the cell's threshold, (2m + 1) / 128 of full white.
            const bool white = colour ? 128 * grey > (2 * kBayer[std::size_t(y & 7)][std::size_t(x & 7)] + 1) * 255
                                      : !pad::isBlackGrey(grey);
            if (!white)
                line[x >> 3] &= static_cast<uchar>(~(0x80u >> (x & 7)));
        }
    }
    return out;
}

} // namespace sim
