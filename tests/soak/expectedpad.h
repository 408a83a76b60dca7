#pragma once

// What the pad should hold and show after each action of the soak, worked out from the pad's
// rules and the workflow's handlers without the simulator's own code:
// - ink: one point per pen sample inside the signature window that differs from the last
//   point of an open stroke; a sample outside the window ends the stroke; pen samples off
//   the display are clamped to its edge;
// - keys: a key is touched when the pen went down and came up inside it;
// - the display outside the signature box: the stored form, the value pictures at the
//   height they were last drawn, the X mark drawn black-only where a flag is set;
// - inside the box: the form, plus black only within a pixel of the lines joining
//   consecutive ink points.
// Display pixels throughout; rasters are laid out as the pad's displays (QImage::Format_Mono:
// a row of bytes, most significant bit first, 1 white).

#include "pad/padrect.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "sim/ink.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace soak {

class Raster {
public:
    static constexpr int kWidth = pad::PadScreenLayout::kDisplayWidth;
    static constexpr int kHeight = pad::PadScreenLayout::kDisplayHeight;
    static constexpr int kRowBytes = kWidth / 8;
    static_assert(kWidth % 8 == 0, "rows are compared a whole byte at a time");

    explicit Raster(bool white = true) { fill(white); }

    void fill(bool white) { m_bits.fill(white ? 0xff : 0x00); }
    bool isWhite(int x, int y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1u; }
    void set(int x, int y, bool white);
    const std::uint8_t* row(int y) const { return m_bits.data() + std::size_t(y) * kRowBytes; }

private:
    std::array<std::uint8_t, std::size_t(kRowBytes) * kHeight> m_bits{};
};

// A picture reduced to black and white at its own size (grey below mid turns black).
struct OneBitPicture {
    int width = 0;
    int height = 0;
    std::vector<bool> black;   // row by row

    static OneBitPicture of(const QImage& picture);
    bool isBlack(int x, int y) const { return black[std::size_t(y * width + x)]; }
};

class ExpectedPad {
public:
    // What a pen-up should bring about: the events the pad raises and the pauses the workflow
    // takes, in order.
    struct Reaction {
        int touchedKey = -1;
        int keyEvents = 0;     // events 10
        int penUpEvents = 0;   // events 11
        std::vector<int> pauses;
        bool cleared = false;
        bool prompted = false;
        bool signedOff = false;
    };

    explicit ExpectedPad(const pad::PictureTable& pictures);

    // One pen sample each, at the clock's time in milliseconds. penUp answers for the whole
    // stroke; down and move never raise anything.
    void penDown(QPoint at, double pressure, std::int64_t now);
    void penMove(QPoint at, double pressure, std::int64_t now);
    Reaction penUp(QPoint at, double pressure, std::int64_t now);

    // The key a stroke from `down` to `up` touches, or -1.
    static int keyTouched(QPoint down, QPoint up);

    // Begin: the value pictures as the table now holds them are drawn 13 high, and the pad is on.
    void begin(const pad::PictureTable& pictures);

    bool padActive() const { return m_padActive; }
    bool ended() const { return m_ended; }
    std::int16_t bEasyOffCaps() const { return m_easyOffCaps; }
    std::int16_t bDeclineCounseling() const { return m_declineCounseling; }
    const sim::Ink& ink() const { return m_ink; }

    // The first difference between what the pad shows and what it should, or "".
    std::string compareDisplay(const QImage& shown) const;

    // The form alone, and the form with the X mark drawn black-only into a mark's place.
    const Raster& form() const { return m_form; }
    const Raster& formWithMarks() const { return m_formWithMarks; }

private:
    void sample(QPoint at, double pressure, std::int64_t now);
    void allowInk(QPoint a, QPoint b);
    void forgetInk();
    void drawValues();
    void rebuildExpected() const;

    Raster m_form;
    Raster m_formWithValues;   // and the value pictures as last drawn
    Raster m_formWithMarks;
    OneBitPicture m_xMark;
    std::array<OneBitPicture, 3> m_values;   // PNumbers, PName, Insurance
    int m_valueHeight = 0;                   // as last drawn

    bool m_padActive = false;
    bool m_ended = false;
    std::int16_t m_easyOffCaps = 0;
    std::int16_t m_declineCounseling = 0;

    sim::Ink m_ink;
    bool m_penDown = false;
    QPoint m_downAt;
    bool m_strokeOpen = false;
    QPoint m_lastInk;
    std::int64_t m_strokeStart = 0;
    Raster m_inkMay{false};   // white: ink may show here

    mutable bool m_dirty = true;
    mutable Raster m_expected;
};

} // namespace soak
