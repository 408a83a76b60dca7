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

} // namespace

QImage reduceToOneBit(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const int width = picture.width();
    const int height = picture.height();
    RowReader rows(picture);
    const bool opaque = rows.opaque();

    bool colour = false;
    for (int y = 0; y < height && !colour; ++y) {
        const QRgb* row = rows.row(y);
        for (int x = 0; x < width && !colour; ++x)
            colour = !isGrey(row[x]);
    }

    QImage out = OneBitSurface::blankImage(width, height);
    for (int y = 0; y < height; ++y) {
        const QRgb* row = rows.row(y);
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Over white, an opaque pixel keeps its own grey.
            const int grey = opaque ? qGray(row[x]) : greyOverWhite(row[x]);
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
