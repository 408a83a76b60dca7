/*
 * Edits a one-bit raster in place: rectangles are filled, inverted or copied, pictures and lines
 * drawn, and a grey rendering turned into black and white. Pixel x sits in byte x >> 3 of its row
 * under the mask 0x80 >> (x & 7), and a set bit is white. The drawing calls first intersect their
 * area with the surface, and the raw byte writes that follow rely on it to stay inside the rows.
 * Fill, invert and copy share one byte walker; picture drawing has its own loop because its source
 * bits may need shifting.
 */
#include "sim/onebitsurface.h"

#include "pad/blackpixels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace sim {

namespace {

const QList<QRgb> kBlackWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};

// Eight bits of a row from bit offset `offset` on, most significant first; bits before or past
// the row's bytes read as white. offset may be negative.
std::uint8_t bitsAt(const uchar* row, int rowBytes, int offset)
{
    // With offset -3, byte is -1 and shift 5: the result is three white bits, then the row's first
    // five.
    const int byte = offset >> 3;   // floor, also for negative offsets
    const int shift = offset & 7;
    const unsigned hi = (byte >= 0 && byte < rowBytes) ? row[byte] : 0xffu;
    const unsigned lo = (byte + 1 >= 0 && byte + 1 < rowBytes) ? row[byte + 1] : 0xffu;
    return static_cast<std::uint8_t>((((hi << 8) | lo) << shift) >> 8);
}

// Calls op(rowPointer, y, byteIndex, mask) for every byte a rectangle (already on the surface)
// touches, the mask selecting its columns within that byte.
template <class Op>
void forEachByte(QImage& image, const QRect& rect, Op op)
{
    if (rect.isEmpty())
        return;
    // bits() detaches a shared QImage, so copies handed out earlier keep their pixels. It is
    // called once, before the loops.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int x0 = rect.left();
    const int x1 = rect.right();   // inclusive
    const int first = x0 >> 3;
    const int last = x1 >> 3;
    // Columns 3 to 12 give first 0 with mask 0x1f and last 1 with mask 0xf8.
    const auto firstMask = static_cast<std::uint8_t>(0xffu >> (x0 & 7));
    const auto lastMask = static_cast<std::uint8_t>(0xffu << (7 - (x1 & 7)));
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        uchar* row = bits + y * stride;
        for (int k = first; k <= last; ++k) {
            std::uint8_t mask = 0xff;
            if (k == first)
                mask &= firstMask;
            // Not an else: a rectangle within one byte needs both masks, so columns 2 to 5 give
            // 0x3f & 0xfc = 0x3c.
            if (k == last)
                mask &= lastMask;
            op(row, y, k, mask);
        }
    }
}

} // namespace

OneBitSurface::OneBitSurface(int width, int height)
    : m_image(blankImage(width, height))
{
}

QImage OneBitSurface::blankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable(kBlackWhite);
    // A new QImage's pixels are uninitialised; 1 is white's index in the table.
    image.fill(1);
    return image;
}

QRect OneBitSurface::clip(int x, int y, int w, int h) const
{
    // intersected() normalises negative sizes, so without this check such a request could come
    // back as a real area.
    if (w <= 0 || h <= 0)
        return {};
    return QRect(x, y, w, h).intersected(bounds());
}

bool OneBitSurface::isWhite(int x, int y) const
{
    return (m_image.constScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1u;
}

void OneBitSurface::fill(const QRect& rect, bool white)
{
    forEachByte(m_image, rect.intersected(bounds()), [white](uchar* row, int, int k, std::uint8_t mask) {
        row[k] = white ? (row[k] | mask) : (row[k] & ~mask);
    });
}

void OneBitSurface::invert(const QRect& rect)
{
    forEachByte(m_image, rect.intersected(bounds()), [](uchar* row, int, int k, std::uint8_t mask) { row[k] ^= mask; });
}

void OneBitSurface::copyFrom(const OneBitSurface& source, const QRect& rect)
{
    const uchar* from = source.m_image.constBits();
    const qsizetype stride = source.m_image.bytesPerLine();
    // Both surfaces use the same x, so bytes line up without shifting; clipping to both keeps the
    // reads in range.
    forEachByte(m_image, rect.intersected(bounds()).intersected(source.bounds()),
                [from, stride](uchar* row, int y, int k, std::uint8_t mask) {
                    row[k] = static_cast<uchar>((row[k] & ~mask) | (from[y * stride + k] & mask));
                });
}

QRect OneBitSurface::drawPicture(const QImage& oneBit, QPoint at, QSize crop, bool blackOnly)
{
    const QSize shown = crop.boundedTo(oneBit.size());
    if (shown.isEmpty())
        return {};
    const QRect target = QRect(at, shown).intersected(bounds());
    if (target.isEmpty())
        return {};
    const uchar* pictureBits = oneBit.constBits();
    const qsizetype pictureStride = oneBit.bytesPerLine();
    uchar* bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    const int first = target.left() >> 3;
    const int last = target.right() >> 3;
    const auto firstMask = static_cast<std::uint8_t>(0xffu >> (target.left() & 7));
    const auto lastMask = static_cast<std::uint8_t>(0xffu << (7 - (target.right() & 7)));
    // Moving one byte on adds 8 to the offset, which leaves its low three bits alone. With at.x()
    // 3, byte 1 starts at picture pixel 5, so shift is 5.
    const int shift = (first * 8 - at.x()) & 7;   // the same for every byte of a row

    for (int y = target.top(); y <= target.bottom(); ++y) {
        const uchar* source = pictureBits + (y - at.y()) * pictureStride;
        uchar* row = bits + y * stride;
        for (int k = first; k <= last; ++k) {
            const int offset = k * 8 - at.x();
            std::uint8_t mask = 0xff;
            std::uint8_t pixels;
            if (k == first || k == last) {
                // Only here can the eight source bits reach past the picture's row.
                mask = static_cast<std::uint8_t>((k == first ? firstMask : 0xff) & (k == last ? lastMask : 0xff));
                pixels = bitsAt(source, int(pictureStride), offset);
            } else {
                // An inner byte lies wholly inside the target, so its eight picture pixels exist
                // and need no range check.
                const int byte = offset >> 3;
                pixels = shift == 0 ? source[byte]
                                    : static_cast<std::uint8_t>(((unsigned(source[byte]) << 8 | source[byte + 1]) << shift) >> 8);
            }
            // White picture bits and columns outside the mask are 1 here, so the AND can only
            // blacken pixels the picture has black.
            if (blackOnly)
                row[k] &= static_cast<uchar>(pixels | ~mask);
            else
                row[k] = static_cast<uchar>((row[k] & ~mask) | (pixels & mask));
        }
    }
    return target;
}

QRect OneBitSurface::drawLine(QPoint a, QPoint b, const QRect& clipRect)
{
    const QRect area = clipRect.intersected(bounds());
    if (area.isEmpty())
        return {};
    uchar* bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    // Starts inside out, so the first pixel drawn sets all four edges and left > right still means
    // none was.
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;

    // Bresenham, so a line is exactly the pixels a one-bit pad would set.
    const int dx = std::abs(b.x() - a.x());
    const int dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1;
    const int sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    int x = a.x();
    int y = a.y();
    for (;;) {
        // Clipping by pixel, not by moving the ends, keeps the visible part on the same steps as
        // the whole line.
        if (area.contains(x, y)) {
            bits[y * stride + (x >> 3)] &= static_cast<uchar>(~(0x80u >> (x & 7)));
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        // Tested after drawing, so b is included and a line with a equal to b is one dot.
        if (x == b.x() && y == b.y())
            break;
        // Both tests use the same e2, so one pass may step diagonally. From (0, 0) to (3, 1) the
        // pixels are (0, 0), (1, 0), (2, 1), (3, 1).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (left > right)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void OneBitSurface::takeGrey(const QImage& grey, const QRect& rect, const QRect& whiteWithin)
{
    const QRect area = rect.intersected(bounds()).intersected(grey.rect());
    if (area.isEmpty())
        return;
    uchar* bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* greyRow = grey.constScanLine(y);
        uchar* row = bits + y * stride;
        for (int x = area.left(); x <= area.right(); ++x) {
            const auto bit = static_cast<uchar>(0x80u >> (x & 7));
            // Black is written anywhere in the area, even outside whiteWithin, which limits only
            // the whitening.
            if (pad::isBlackGrey(greyRow[x]))
                row[x >> 3] &= static_cast<uchar>(~bit);
            else if (whiteWithin.contains(x, y))
                row[x >> 3] |= bit;
        }
    }
}

} // namespace sim
