/*
 * Works out what the pad should hold and show from pen samples and Begins alone. The pen calls
 * clamp their point and pass it to sample, which records ink and marks in m_inkMay where its line
 * may be black; penUp then decides on a key and changes flags, values or ink to match. What alters
 * the picture outside the ink sets m_dirty, and compareDisplay rebuilds m_expected from that
 * before comparing bytes. Ink is never drawn into m_expected, only tolerated through the mask. Pen
 * calls do nothing before begin or after a sign-off, and a stroke must run down, moves, up.
 */
#include "tests/soak/expectedpad.h"

#include "pad/blackpixels.h"
#include "pad/qtgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace soak {

using pad::PadScreenLayout;
using pad::PictureTable;

namespace {

constexpr int kPressureLevels = 1000;   // the device keeps thousandths
// Pauses in milliseconds. penUp lists them in the order they are taken, and the soak compares the
// whole list.
constexpr int kClearPause = 400;
constexpr int kOkPause = 500;
constexpr int kPromptPause = 2000;
constexpr int kSummaryPause = 6500;

const QRect kDisplay(0, 0, Raster::kWidth, Raster::kHeight);

// Clipping matters beyond looks: allowInk may compute pixels off the display, and only the clipped
// signature box keeps them from Raster::set, which checks no range.
QRect onDisplay(const pad::PadRect& r) { return pad::toQRect(r).intersected(kDisplay); }

const QRect kSignatureBox = onDisplay(PadScreenLayout::kSignatureBox);
const QRect kSignatureWindow = onDisplay(PadScreenLayout::kSignatureWindow);

// Both arrays follow the order of m_values: index i ties a picture's handle to its place.
constexpr std::array<pad::PadRect, 3> kValuePlaces{
    PadScreenLayout::kNumberValue, PadScreenLayout::kNameValue, PadScreenLayout::kInsuranceValue};
constexpr std::array<std::int32_t, 3> kValueHandles{
    PictureTable::kPNumbers, PictureTable::kPName, PictureTable::kInsurance};
// Same order as the flags array in rebuildExpected: easy-off first, then decline.
constexpr std::array<pad::PadRect, 2> kMarks{PadScreenLayout::kEasyOffCapsMark,
                                             PadScreenLayout::kDeclineCounselingMark};

QPoint clampToDisplay(QPoint at)
{
    return {std::clamp(at.x(), 0, Raster::kWidth - 1), std::clamp(at.y(), 0, Raster::kHeight - 1)};
}

std::uint16_t pressureLevel(double pressure)
{
    // Written as a negated test so that NaN also gives 0, like zero and negative values. Further
    // down, 0.2504 becomes 250 and 1.7 becomes 1000.
    if (!(pressure > 0.0))
        return 0;
    if (pressure >= 1.0)
        return kPressureLevels;
    return static_cast<std::uint16_t>(std::lround(pressure * kPressureLevels));
}

// Draws a picture's top-left crop; blackOnly leaves what lies under its white pixels.
void drawPicture(Raster& onto, const OneBitPicture& picture, const pad::PadRect& place, int height, bool blackOnly)
{
    // The smaller size wins on each axis, since neither the picture nor the raster checks its
    // indexes. The place itself must lie on the raster.
    const int w = std::min<int>(place.w, picture.width);
    const int h = std::min(height, picture.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool black = picture.isBlack(x, y);
            if (black || !blackOnly)
                onto.set(place.x + x, place.y + y, !black);
        }
}

std::string pixelWord(bool white) { return white ? "white" : "black"; }

std::string at(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

} // namespace

void Raster::set(int x, int y, bool white)
{
    // For x = 10 the byte is 10 >> 3 = 1 and the bit 0x80 >> 2 = 0x20, the third pixel of that
    // byte.
    std::uint8_t& byte = m_bits[std::size_t(y) * kRowBytes + std::size_t(x >> 3)];
    const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
    byte = white ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
}

OneBitPicture OneBitPicture::of(const QImage& picture)
{
    OneBitPicture out;
    out.width = picture.width();
    out.height = picture.height();
    out.black.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.black[std::size_t(y * out.width + x)] = pad::isBlack(picture.pixel(x, y));
    return out;
}

// The table must already hold the X mark and the background, as both lookups are dereferenced. The
// values stay empty until begin.
ExpectedPad::ExpectedPad(const PictureTable& pictures)
    : m_xMark(OneBitPicture::of(*pictures.find(PictureTable::kXMark)))
{
    const OneBitPicture background = OneBitPicture::of(*pictures.find(PictureTable::kBackgroundScreen));
    drawPicture(m_form, background, PadScreenLayout::kWholeDisplay, Raster::kHeight, false);
    m_formWithValues = m_form;
    m_formWithMarks = m_form;
    for (const pad::PadRect& mark : kMarks)
        drawPicture(m_formWithMarks, m_xMark, mark, mark.h, true);
}

int ExpectedPad::keyTouched(QPoint down, QPoint up)
{
    // Both ends are clamped first, so a release past the display's edge counts as one on the edge
    // pixel. If rectangles overlapped, the lowest key number would win.
    down = clampToDisplay(down);
    up = clampToDisplay(up);
    for (int key = 0; key < PadScreenLayout::kKeyCount; ++key) {
        const QRect rect = pad::toQRect(PadScreenLayout::kKeyRects[std::size_t(key)]);
        if (rect.contains(down) && rect.contains(up))
            return key;
    }
    return -1;
}

void ExpectedPad::penDown(QPoint at, double pressure, std::int64_t now)
{
    if (!m_padActive)
        return;
    at = clampToDisplay(at);
    m_penDown = true;
    m_downAt = at;
    // Makes the first sample open a new stroke even when it falls on the last ink point.
    m_strokeOpen = false;
    sample(at, pressure, now);
}

void ExpectedPad::penMove(QPoint at, double pressure, std::int64_t now)
{
    if (!m_padActive || !m_penDown)
        return;
    sample(clampToDisplay(at), pressure, now);
}

ExpectedPad::Reaction ExpectedPad::penUp(QPoint at, double pressure, std::int64_t now)
{
    Reaction reaction;
    if (!m_padActive || !m_penDown)
        return reaction;
    at = clampToDisplay(at);
    // The final sample is recorded before the key is judged, so OK sees this stroke's own ink when
    // it chooses between prompt and sign-off.
    sample(at, pressure, now);
    m_penDown = false;
    m_strokeOpen = false;
    reaction.penUpEvents = 1;
    reaction.touchedKey = keyTouched(m_downAt, at);
    // No m_dirty is needed on this path: new ink changes only the mask, not m_expected.
    if (reaction.touchedKey < 0)
        return reaction;

    reaction.keyEvents = 1;
    switch (reaction.touchedKey) {
    case PadScreenLayout::kKeyEasyOffCaps:
        m_easyOffCaps = m_easyOffCaps ? 0 : -1;
        break;
    case PadScreenLayout::kKeyDeclineCounseling:
        m_declineCounseling = m_declineCounseling ? 0 : -1;
        break;
    case PadScreenLayout::kKeyClear:
        // The lower area comes back from the store; the ink goes at this pen-up's event 11.
        reaction.pauses = {kClearPause};
        reaction.cleared = true;
        m_ink.clear();
        forgetInk();
        break;
    case PadScreenLayout::kKeyOk:
        if (m_ink.empty()) {
            reaction.pauses = {kOkPause, kPromptPause};
            reaction.prompted = true;
            m_easyOffCaps = 0;
            m_declineCounseling = 0;
            // Set before drawValues, which reads it. All three values come back at this height
            // until the next begin.
            m_valueHeight = PadScreenLayout::kRestoredValueHeight;
            drawValues();
            forgetInk();
        } else {
            reaction.pauses = {kOkPause, kSummaryPause};
            reaction.signedOff = true;
            // Ending turns the whole expected display white, and with the pad off later pen calls
            // change nothing.
            m_ended = true;
            m_padActive = false;
        }
        break;
    default:
        break;
    }
    m_dirty = true;
    return reaction;
}

void ExpectedPad::begin(const PictureTable& pictures)
{
    if (m_ended)
        return;
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_values[i] = OneBitPicture::of(*pictures.find(kValueHandles[i]));
    // One height serves all three values. Flags and ink are left alone, so a second Begin keeps
    // the marks and the signature.
    m_valueHeight = PadScreenLayout::kNumberValue.h;
    drawValues();
    m_padActive = true;
    m_dirty = true;
}

void ExpectedPad::sample(QPoint at, double pressure, std::int64_t now)
{
    if (!kSignatureWindow.contains(at)) {
        m_strokeOpen = false;
        return;
    }
    // A repeat is dropped even if its pressure or time differs; it does not close the stroke.
    if (m_strokeOpen && at == m_lastInk)
        return;
    if (!m_strokeOpen) {
        // Taken before the point is added, so it is the index of the stroke's first point: with 5
        // points held, a new stroke starts at 5.
        m_ink.strokeStarts.push_back(m_ink.points.size());
        m_strokeStart = now;
        allowInk(at, at);
    } else {
        allowInk(m_lastInk, at);
    }
    m_ink.points.push_back({std::int16_t(at.x()), std::int16_t(at.y()), pressureLevel(pressure),
                            std::uint32_t(now - m_strokeStart)});
    m_strokeOpen = true;
    m_lastInk = at;
}

// Whatever line the pad draws from a to b, each of its pixels lies within a pixel of the
// ideal segment, measured across its main direction.
void ExpectedPad::allowInk(QPoint a, QPoint b)
{
    const auto allow = [this](int x, int y) {
        if (kSignatureBox.contains(x, y))
            m_inkMay.set(x, y, true);
    };
    const int dx = b.x() - a.x();
    const int dy = b.y() - a.y();
    // Handled apart because steps would be 0 and the division below undefined. A lone point allows
    // just its own pixel.
    if (dx == 0 && dy == 0) {
        allow(a.x(), a.y());
        return;
    }
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const int steps = alongX ? std::abs(dx) : std::abs(dy);
    for (int i = 0; i <= steps; ++i) {
        // From (10, 20) to (14, 21) there are 4 steps along x. At i = 2, cross is 20.5, so rows 19
        // to 22 are allowed in column 12; a whole cross of 20 allows 19 to 21.
        const double t = double(i) / steps;
        const double cross = alongX ? a.y() + t * dy : a.x() + t * dx;
        const int along = alongX ? a.x() + (dx > 0 ? i : -i) : a.y() + (dy > 0 ? i : -i);
        for (int c = int(std::floor(cross - 1.0)); c <= int(std::ceil(cross + 1.0)); ++c) {
            if (alongX)
                allow(along, c);
            else
                allow(c, along);
        }
    }
}

void ExpectedPad::forgetInk()
{
    // Drops the mask and the open stroke only; m_ink is the caller's to clear.
    m_inkMay.fill(false);
    m_strokeOpen = false;
}

void ExpectedPad::drawValues()
{
    // Starting again from the bare form removes rows left by an earlier, taller drawing.
    m_formWithValues = m_form;
    for (std::size_t i = 0; i < m_values.size(); ++i)
        drawPicture(m_formWithValues, m_values[i], kValuePlaces[i], m_valueHeight, false);
}

void ExpectedPad::rebuildExpected() const
{
    if (!m_dirty)
        return;
    if (m_ended) {
        m_expected.fill(true);
    } else {
        m_expected = m_formWithValues;
        const std::int16_t flags[] = {m_easyOffCaps, m_declineCounseling};
        for (std::size_t i = 0; i < kMarks.size(); ++i) {
            if (flags[i])
                drawPicture(m_expected, m_xMark, kMarks[i], kMarks[i].h, true);
        }
    }
    m_dirty = false;
}

std::string ExpectedPad::compareDisplay(const QImage& shown) const
{
    if (shown.format() != QImage::Format_Mono || shown.size() != kDisplay.size())
        return "the display is not a " + std::to_string(kDisplay.width()) + " x " + std::to_string(kDisplay.height())
               + " one-bit image";
    rebuildExpected();

    // Bits of each byte that lie inside the signature box.
    static const std::array<std::uint8_t, Raster::kRowBytes> boxColumns = [] {
        std::array<std::uint8_t, Raster::kRowBytes> columns{};
        for (int x = kSignatureBox.left(); x <= kSignatureBox.right(); ++x)
            columns[std::size_t(x >> 3)] |= std::uint8_t(0x80u >> (x & 7));
        return columns;
    }();

    for (int y = 0; y < Raster::kHeight; ++y) {
        const std::uint8_t* got = shown.constScanLine(y);
        const std::uint8_t* want = m_expected.row(y);
        const std::uint8_t* may = m_inkMay.row(y);
        if (std::memcmp(got, want, Raster::kRowBytes) == 0)
            continue;
        const bool boxRow = y >= kSignatureBox.top() && y <= kSignatureBox.bottom();
        for (int k = 0; k < Raster::kRowBytes; ++k) {
            const std::uint8_t inBox = boxRow ? boxColumns[std::size_t(k)] : 0;
            // Inside the box, want 1, got 0 and may 1 give wrong 0: ink is accepted. Want 0 and
            // got 1 give wrong 1, since ink cannot whiten a pixel.
            const std::uint8_t differs = got[k] ^ want[k];
            // Inside the box a pixel may differ only by turning black where ink may lie.
            const std::uint8_t wrong = std::uint8_t((differs & ~inBox) | (differs & inBox & ~(want[k] & may[k])));
            if (!wrong)
                continue;
            int bit = 0;
            while (!(wrong & (0x80u >> bit)))
                ++bit;
            // The leftmost wrong pixel is reported: k = 1 with wrong = 0x20 gives bit 2 and x =
            // 10.
            const int x = k * 8 + bit;
            const bool inside = (inBox >> (7 - bit)) & 1u;
            return "display pixel " + at(x, y) + (inside ? " inside" : " outside") + " the signature box is "
                   + pixelWord(!m_expected.isWhite(x, y)) + ", expected " + pixelWord(m_expected.isWhite(x, y))
                   + (inside ? " or ink" : "");
        }
    }
    // The loop above accepts a box without any ink, so each recorded point in the box must also
    // prove black.
    for (const sim::InkPoint& point : m_ink.points) {
        if (!kSignatureBox.contains(point.x, point.y))
            continue;
        if ((shown.constScanLine(point.y)[point.x >> 3] >> (7 - (point.x & 7))) & 1u)
            return "ink point " + at(point.x, point.y) + " is not drawn";
    }
    return {};
}

} // namespace soak
