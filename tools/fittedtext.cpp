/*
 * Turns a line of text into separate one-colour glyph pictures and adjusts their positions until
 * the ink is an exact number of pixels wide. The constructor lays the text out once and keeps each
 * inked glyph's picture and offset; spaces survive only as a flag on the glyph that follows.
 * fitWidth then widens or closes the gaps between glyphs and, when no gap can give more, takes
 * columns out of the glyphs themselves. Measuring and painting both work from the actual ink, not
 * from font advances, so paint puts the ink's own corner at the requested point.
 */
#include "tools/fittedtext.h"

#include "pad/blackpixels.h"
#include "pad/pixelfont.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <climits>
#include <map>
#include <cmath>
#include <stdexcept>

namespace assetgen {

namespace {

// A repeated column reads as one pixel more of the same stroke, so dropping one changes the
// glyph's width and nothing else. Returns the one nearest the middle, or -1.
int repeatedColumn(const QImage& ink)
{
    const int middle = ink.width() / 2;
    int best = -1;
    for (int x = 1; x < ink.width(); ++x) {
        bool same = true;
        bool inked = false;
        for (int y = 0; y < ink.height() && same; ++y) {
            same = ink.pixel(x, y) == ink.pixel(x - 1, y);
            inked = inked || pad::isBlack(ink.pixel(x, y));
        }
        // Blank columns do not count, and the strict comparison keeps the left one of two equally
        // near: in a width of 9, columns 3 and 5 are both 1 from the middle, and 3 stays.
        if (same && inked && (best < 0 || std::abs(x - middle) < std::abs(best - middle)))
            best = x;
    }
    return best;
}

QImage withoutColumn(const QImage& ink, int column)
{
    QImage narrower(ink.width() - 1, ink.height(), QImage::Format_RGB32);
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < narrower.width(); ++x)
            narrower.setPixel(x, y, ink.pixel(x < column ? x : x + 1, y));
    return narrower;
}

std::runtime_error fitError(const QString& text, const char* what)
{
    return std::runtime_error("cannot fit \"" + text.toStdString() + "\": " + what);
}

} // namespace

QFont formFont(int pixelSize, bool bold)
{
    return pad::pixelFont(QStringLiteral("Arial"), pixelSize, bold);
}

FittedText::FittedText(const QString& text, const QFont& font)
    : m_text(text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();

    // Room on every side for glyphs that reach past their advance or above the line.
    const int margin = 2 * QFontInfo(font).pixelSize();
    QImage scratch(int(std::ceil(line.naturalTextWidth())) + 2 * margin, int(std::ceil(line.height())) + 2 * margin,
                   QImage::Format_RGB32);
    bool afterSpace = false;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            // Each glyph is drawn alone on a cleared scratch image, so that its ink can be cut out
            // even where it overlaps a neighbour's columns.
            QGlyphRun glyph;
            glyph.setRawFont(run.rawFont());
            glyph.setGlyphIndexes({indexes[i]});
            glyph.setPositions({positions[i]});
            scratch.fill(Qt::white);
            QPainter painter(&scratch);
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            painter.setPen(Qt::black);
            painter.drawGlyphRun(QPointF(margin, margin), glyph);
            painter.end();

            const QRect box = pad::blackBounds(scratch);
            if (box.isNull()) {
                // A glyph without ink, such as a space, is not stored; it marks the next inked
                // glyph as starting a word. Leading spaces leave no mark, since there is no gap
                // before the first glyph to widen.
                afterSpace = !m_glyphs.empty();
                continue;
            }
            // Ink on the outermost pixels may have been cut off by the image's edge, so a clear
            // border of one pixel is required.
            if (!scratch.rect().adjusted(1, 1, -1, -1).contains(box))
                throw fitError(text, "a glyph reaches past its scratch image");
            m_glyphs.push_back({scratch.copy(box), box.topLeft() - QPoint(margin, margin), afterSpace});
            afterSpace = false;
        }
    }
    // From here on there is at least one glyph, so the extents below never return their INT_MAX or
    // INT_MIN starting values.
    if (m_glyphs.empty())
        throw fitError(text, "it has no ink in this font");
}

int FittedText::inkLeft() const
{
    // All glyphs are compared, because an overhanging shape can reach further than the first or
    // last one in the text.
    int left = INT_MAX;
    for (const Glyph& glyph : m_glyphs)
        left = std::min(left, glyph.position.x());
    return left;
}

int FittedText::inkRight() const
{
    int right = INT_MIN;
    for (const Glyph& glyph : m_glyphs)
        right = std::max(right, glyph.position.x() + glyph.ink.width() - 1);
    return right;
}

QSize FittedText::inkSize() const
{
    int top = INT_MAX, bottom = INT_MIN;
    for (const Glyph& glyph : m_glyphs) {
        top = std::min(top, glyph.position.y());
        bottom = std::max(bottom, glyph.position.y() + glyph.ink.height() - 1);
    }
    return QSize(inkRight() - inkLeft() + 1, bottom - top + 1);
}

// Clear columns between all ink up to the slot and all ink after it: ink ending at column 10 and
// resuming at 13 gives 2. The result is negative where the two parts overlap in columns, even if
// no row holds both.
int FittedText::clearance(std::size_t slot) const
{
    int leftPart = INT_MIN, rightPart = INT_MAX;
    for (std::size_t i = 0; i < m_glyphs.size(); ++i) {
        const Glyph& glyph = m_glyphs[i];
        if (i <= slot)
            leftPart = std::max(leftPart, glyph.position.x() + glyph.ink.width() - 1);
        else
            rightPart = std::min(rightPart, glyph.position.x());
    }
    return rightPart - leftPart - 1;
}

int FittedText::nearestApproach(std::size_t slot) const
{
    // Per line row: the rightmost ink up to the slot and the leftmost after it.
    std::map<int, std::pair<int, int>> rows;
    for (std::size_t i = 0; i < m_glyphs.size(); ++i) {
        const Glyph& glyph = m_glyphs[i];
        for (int y = 0; y < glyph.ink.height(); ++y) {
            for (int x = 0; x < glyph.ink.width(); ++x) {
                if (!pad::isBlack(glyph.ink.pixel(x, y)))
                    continue;
                // The starting values go in only when a row is first met; later pixels of that row
                // update the ends already stored.
                auto& [right, left] = rows.try_emplace(glyph.position.y() + y, INT_MIN, INT_MAX).first->second;
                const int at = glyph.position.x() + x;
                if (i <= slot)
                    right = std::max(right, at);
                else
                    left = std::min(left, at);
            }
        }
    }
    int nearest = INT_MAX;
    // Only rows with ink on both sides count. Zero means that ink touches in some row, and INT_MAX
    // that the two sides share no row.
    for (const auto& [row, ends] : rows)
        if (ends.first != INT_MIN && ends.second != INT_MAX)
            nearest = std::min(nearest, ends.second - ends.first - 1);
    return nearest;
}

// Moves the glyph and everything after it, so only the gap before it changes. An index past the
// end moves nothing.
void FittedText::shiftFrom(std::size_t glyph, int dx)
{
    for (std::size_t i = glyph; i < m_glyphs.size(); ++i)
        m_glyphs[i].position.rx() += dx;
}

// Takes one column from the widest glyph that has a repeated one, the first on a tie, and closes
// up the rest of the line behind it. Returns false when no glyph has such a column.
bool FittedText::narrowOneGlyph()
{
    std::size_t widest = m_glyphs.size();
    int column = -1;
    for (std::size_t i = 0; i < m_glyphs.size(); ++i) {
        const int repeated = repeatedColumn(m_glyphs[i].ink);
        if (repeated >= 0 && (widest == m_glyphs.size() || m_glyphs[i].ink.width() > m_glyphs[widest].ink.width())) {
            widest = i;
            column = repeated;
        }
    }
    if (widest == m_glyphs.size())
        return false;
    m_glyphs[widest].ink = withoutColumn(m_glyphs[widest].ink, column);
    shiftFrom(widest + 1, -1);
    return true;
}

void FittedText::fitWidth(int width)
{
    // Slot s is the gap between glyph s and glyph s + 1.
    std::vector<std::size_t> wordSlots, letterSlots;
    for (std::size_t s = 0; s + 1 < m_glyphs.size(); ++s)
        (m_glyphs[s + 1].afterSpace ? wordSlots : letterSlots).push_back(s);

    int delta = width - inkSize().width();
    // Letters that hinting set edge to edge in some row read as one blot: they get a pixel first.
    // (Overlapping ink, as in "ff", is the font's own design and stays.)
    for (std::size_t s : letterSlots) {
        // Each pixel given here comes out of delta, so the spreading below shares out only what is
        // left; a line that must shrink skips this step.
        if (delta > 0 && nearestApproach(s) == 0) {
            shiftFrom(s + 1, 1);
            --delta;
        }
    }
    if (delta > 0) {
        // If the text has spaces, they take all the remaining width and the letters within words
        // stay as they are.
        const std::vector<std::size_t>& gaps = wordSlots.empty() ? letterSlots : wordSlots;
        if (gaps.empty())
            throw fitError(m_text, "a single glyph cannot be widened");
        // Whole pixels to every slot, the rest spread evenly along the line.
        const int count = int(gaps.size());
        std::vector<int> extra(gaps.size(), delta / count);
        const int rest = delta % count;
        // The extra pixels land at the middles of equal stretches: 7 pixels over 5 gaps give 1
        // each and 2 over, which go to gaps 1 and 3, making 1, 2, 1, 2, 1.
        for (int q = 0; q < rest; ++q)
            ++extra[std::size_t((2 * q + 1) * count / (2 * rest))];
        for (std::size_t k = gaps.size(); k-- > 0;)
            shiftFrom(gaps[k] + 1, extra[k]);
    }
    // One pixel goes per pass and the ink is measured again, since the widest gap may be a
    // different one each time.
    while (inkSize().width() > width) {
        // A space between words keeps at least two clear columns, a gap between letters one.
        std::size_t best = m_glyphs.size();
        int bestClearance = 0;
        // The limits apply before the pixel is taken, so 3 leaves 2 and 2 leaves 1. Letter gaps
        // are tried only once no word gap can give.
        for (const auto& [group, least] : {std::pair{&wordSlots, 3}, std::pair{&letterSlots, 2}}) {
            for (std::size_t s : *group) {
                const int c = clearance(s);
                if (c >= least && c > bestClearance) {
                    best = s;
                    bestClearance = c;
                }
            }
            if (best != m_glyphs.size())
                break;
        }
        if (best != m_glyphs.size())
            shiftFrom(best + 1, -1);
        else if (!narrowOneGlyph())
            throw fitError(m_text, "no gap or glyph can give up a pixel");
    }
    // Shifting a glyph need not move the outermost ink by the same amount, so the result is
    // checked rather than assumed.
    if (inkSize().width() != width)
        throw fitError(m_text, "its ink does not reach the wanted width");
}

void FittedText::paint(QImage& canvas, QPoint topLeft, QRgb colour) const
{
    int top = INT_MAX;
    for (const Glyph& glyph : m_glyphs)
        top = std::min(top, glyph.position.y());
    const QPoint origin = topLeft - QPoint(inkLeft(), top);
    for (const Glyph& glyph : m_glyphs) {
        for (int y = 0; y < glyph.ink.height(); ++y) {
            for (int x = 0; x < glyph.ink.width(); ++x) {
                const QPoint at = origin + glyph.position + QPoint(x, y);
                // White pixels are skipped so that a glyph's box cannot erase a neighbour it
                // overlaps, and ink outside the canvas is dropped.
                if (pad::isBlack(glyph.ink.pixel(x, y)) && canvas.rect().contains(at))
                    canvas.setPixel(at, colour);
            }
        }
    }
}

} // namespace assetgen
