#include "sim/onebitreduction.h"

#include "pad/blackpixels.h"
#include "sim/onebitsurface.h"

#include <algorithm>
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

// Reads rows as non-premultiplied QRgb. The formats pictures come in (RGB32, ARGB32) are read
// straight from the scan line, and the format and colour table are looked at once, not per
// pixel: the background's reduction is part of the program's start-up.
class RowReader {
public:
    explicit RowReader(const QImage& picture)
        : m_picture(picture)
        , m_format(picture.format())
        , m_direct(m_format == QImage::Format_RGB32 || m_format == QImage::Format_ARGB32)
        , m_table(m_format == QImage::Format_Mono || m_format == QImage::Format_MonoLSB ? picture.colorTable() : QList<QRgb>())
        , m_scratch(m_direct ? 0 : std::size_t(picture.width()), 0)
    {
    }

    // RGB32 keeps no alpha: its pixels count as opaque, whatever the unused byte holds.
    bool opaque() const { return m_format == QImage::Format_RGB32; }

    const QRgb* row(int y)
    {
        const uchar* line = m_picture.constScanLine(y);
        if (m_direct)
            return reinterpret_cast<const QRgb*>(line);
        const int width = m_picture.width();
        if (m_format == QImage::Format_Mono || m_format == QImage::Format_MonoLSB) {
            const bool msbFirst = m_format == QImage::Format_Mono;
            for (int x = 0; x < width; ++x) {
                const int index = msbFirst ? (line[x >> 3] >> (7 - (x & 7))) & 1 : (line[x >> 3] >> (x & 7)) & 1;
                m_scratch[std::size_t(x)] = index < m_table.size() ? m_table[index] : qRgb(0, 0, 0);
            }
        } else {
            for (int x = 0; x < width; ++x)
                m_scratch[std::size_t(x)] = m_picture.pixel(x, y);
        }
        return m_scratch.data();
    }

private:
    const QImage& m_picture;
    QImage::Format m_format;
    bool m_direct;
    QList<QRgb> m_table;
    std::vector<QRgb> m_scratch;
};

int greyOverWhite(QRgb rgb)
{
    const int alpha = qAlpha(rgb);
    return (qGray(rgb) * alpha + 255 * (255 - alpha) + 127) / 255;
}

// One row thresholded at mid grey into a one-bit row, eight pixels to a byte, white unless
// black; the bits past the picture's width stay white. Says whether the row holds colour: red,
// green and blue are equal where both their differences are 0.
template <bool Opaque>
bool thresholdRow(const QRgb* row, int width, uchar* line)
{
    QRgb differences = 0;
    for (int x = 0; x < width; x += 8) {
        uchar byte = 0xff;
        const int end = std::min(8, width - x);
        for (int bit = 0; bit < end; ++bit) {
            const QRgb rgb = row[x + bit];
            differences |= (rgb ^ (rgb >> 8)) & 0xffffu;
            if (pad::isBlackGrey(Opaque ? qGray(rgb) : greyOverWhite(rgb)))
                byte &= static_cast<uchar>(~(0x80u >> bit));
        }
        line[x >> 3] = byte;
    }
    return differences != 0;
}

} // namespace

QImage reduceToOneBit(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const int width = picture.width();
    const int height = picture.height();
    RowReader rows(picture);
    const bool opaque = rows.opaque();

    // Most pictures are grey (the form, the mark, the values): thresholded in one pass that also
    // looks for colour. A colour picture is then dithered in a second: white where grey beats
    // the cell's threshold, (2m + 1) / 128 of full white.
    QImage out = OneBitSurface::blankImage(width, height);
    bool colour = false;
    for (int y = 0; y < height && !colour; ++y) {
        const QRgb* row = rows.row(y);
        colour = opaque ? thresholdRow<true>(row, width, out.scanLine(y)) : thresholdRow<false>(row, width, out.scanLine(y));
    }
    if (!colour)
        return out;
    out = OneBitSurface::blankImage(width, height);
    for (int y = 0; y < height; ++y) {
        const QRgb* row = rows.row(y);
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int grey = opaque ? qGray(row[x]) : greyOverWhite(row[x]);
            if (128 * grey <= (2 * kBayer[std::size_t(y & 7)][std::size_t(x & 7)] + 1) * 255)
                line[x >> 3] &= static_cast<uchar>(~(0x80u >> (x & 7)));
        }
    }
    return out;
}

} // namespace sim
