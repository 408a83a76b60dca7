#include "tests/sim/simfixture.h"

#include "sim/signaturedata.h"

#include <gtest/gtest.h>

using pad::PadControl;
using simtest::blackCount;
using simtest::Device;

namespace {

// A started pad, switched on, with strokes of real pen input across the signature window.
struct SignedDevice : Device {
    // The device is started inside the constructor because pen input is ignored while the pad is
    // not active. The count is a minimum, not an exact size.
    explicit SignedDevice(int points)
    {
        simtest::startUpAndSwitchOn(*this);
        // The signature window reaches past the display's right edge, so it is clipped to keep
        // each x a real display column. QRect's right() is the last column inside, which is where
        // the pen is lifted.
        const QRect window = pad::toQRect(pad::PadScreenLayout::kSignatureWindow).intersected(simtest::kDisplay);
        // Counts pen moves only. Pen down and pen up can add points of their own, so the device
        // may hold more than was asked for.
        int added = 0;
        for (int stroke = 0; added < points; ++stroke) {
            // Rows repeat after 45 strokes and start columns after 7, so strokes differ for longer
            // than either cycle: stroke 45 is back on the first row but starts 3 columns further
            // right (45 % 7).
            const int y = window.top() + 4 + stroke % 45;
            pad.penDown({window.left() + stroke % 7, y}, 0.25);
            for (int x = window.left() + 1 + stroke % 7; x < window.right() && added < points; ++x, ++added) {
                // The clock moves before the pen does, so the sample is taken at the new time.
                now += 5;
                // The line steps down by 0, 1 or 2 pixels, changing every nine columns. Pressure
                // follows the column in thousandths, so x = 123 gives 0.123, which the three
                // decimals of the text can hold exactly.
                pad.penMove({x, y + (x / 9) % 3}, (x % 1000) / 1000.0);
            }
            now += 5;
            pad.penUp({window.right(), y});
            now += 300;
        }
    }
};

TEST(SignatureData, ReadAndWrittenBackRestoresTheSameInkWithoutRedrawing)
{
    SignedDevice d(12000);
    ASSERT_GE(d.pad.inkPointCount(), 12000);
    // A copy, because the device's own ink is about to be cleared.
    const sim::Ink captured = d.pad.ink();
    // A stroke has at most 318 moves on a display 320 pixels wide, so 12000 moves need at least 38
    // strokes.
    ASSERT_GT(captured.strokeCount(), 30u);

    const std::string text = d.control.SignatureData();
    d.control.ClearInk();
    // Clearing the ink is followed by blanking the whole display, so a black pixel found later
    // could only come from writing the ink back.
    d.control.UpdateRegion(PadControl::kRegionBlank, pad::PadScreenLayout::kWholeDisplay);
    d.control.SignatureData(text);

    EXPECT_EQ(d.pad.ink(), captured);
    // The control's count is expected to stop at 32767, the largest signed 16-bit value, while the
    // pad's own count may go higher.
    EXPECT_EQ(d.control.InkCount(), std::min(d.pad.inkPointCount(), 32767));
    EXPECT_EQ(blackCount(d.pad.display()), 0) << "writing ink back draws nothing";
    EXPECT_EQ(d.control.SignatureData(), text);
}

TEST(SignatureData, TextFormIsVersionedAndPlain)
{
    sim::Ink ink;
    // Each entry is the index of a stroke's first point: stroke one holds points 0 and 1, stroke
    // two holds point 2. The text gives lengths instead, hence "stroke 2" and "stroke 1". Time may
    // drop back to 0 where a new stroke begins.
    ink.strokeStarts = {0, 2};
    ink.points = {{12, 180, 1000, 0}, {13, 181, 500, 5}, {300, 200, 7, 0}};
    const std::string text = sim::SignatureData::write(ink);
    EXPECT_EQ(text,
              "velnor-ink 1\n"
              "ink 2 3\n"
              "stroke 2\n"
              "12 180 1.000 0\n"
              "13 181 0.500 5\n"
              "stroke 1\n"
              "300 200 0.007 0\n");
    EXPECT_EQ(sim::SignatureData::read(text), ink);
    // Shorter pressures and Windows line ends read the same.
    EXPECT_EQ(sim::SignatureData::read("velnor-ink 1\r\nink 1 1\r\nstroke 1\r\n5 6 0.5 9\r\n").points,
              (std::vector<sim::InkPoint>{{5, 6, 500, 9}}));
}

TEST(SignatureData, WritingEmptyTextLeavesNoInk)
{
    // Starts with ink, so the zero counts below show that the write removed it.
    SignedDevice d(50);
    d.control.SignatureData("");
    EXPECT_EQ(d.control.InkCount(), 0);
    EXPECT_TRUE(d.pad.ink().empty());
}

struct Malformed {
    const char* name;
    std::string text;
    const char* why;
};

const std::string kHead = "velnor-ink 1\nink 2 3\nstroke 2\n";

// The first fault met is the one reported, so many rows simply stop after it although more points
// were promised. Limits are tested one step past the edge: 1000001 points, x 320, y 240, pressure
// 1.001, time 2147483648. Text that ends too early is reported on the line that should have come
// next.
const Malformed kMalformed[] = {
    {"whitespace only", " ", "line 1: the line has no end: the text is cut short"},
    {"another format", "hello\n", "line 1: not ink text: expected \"velnor-ink 1\""},
    {"newer version", "velnor-ink 2\nink 0 0\n", "line 1: version 2 is not supported (this pad reads 1)"},
    {"no header", "velnor-ink 1\n", "line 2: the line has no end: the text is cut short"},
    {"bad header", "velnor-ink 1\nink two 3\n", "line 2: expected \"ink STROKES POINTS\""},
    {"above the point limit", "velnor-ink 1\nink 1 1000001\n", "line 2: 1000001 points are above the limit of 1000000"},
    {"more strokes than points", "velnor-ink 1\nink 3 2\n", "line 2: 3 strokes cannot hold 2 points"},
    {"cut inside a line", kHead + "10 10 1.000 0\n11 10 1.0", "line 5: the line has no end: the text is cut short"},
    {"cut at a line end", kHead + "10 10 1.000 0\n", "line 5: the text ends after 1 of 2 points of a stroke"},
    {"a stroke missing", kHead + "10 10 1.000 0\n11 10 1.000 5\n", "line 6: the text ends after 1 of 2 strokes"},
    {"empty stroke", "velnor-ink 1\nink 1 1\nstroke 0\n", "line 3: a stroke needs at least one point"},
    {"strokes hold too many", kHead + "10 10 1.000 0\n11 10 1.000 5\nstroke 2\n", "line 6: the strokes hold more than the 3 points of line 2"},
    {"strokes hold too few", "velnor-ink 1\nink 1 3\nstroke 2\n10 10 1.000 0\n11 10 1.000 5\n", "line 5: the strokes hold 2 points, line 2 says 3"},
    {"x off the display", kHead + "320 10 1.000 0\n", "line 4: x 320 is off the display (0..319)"},
    {"y off the display", kHead + "10 240 1.000 0\n", "line 4: y 240 is off the display (0..239)"},
    {"negative x", kHead + "-1 10 1.000 0\n", "line 4: x and y must be whole numbers"},
    {"pressure above 1", kHead + "10 10 1.001 0\n", "line 4: pressure out of range (0..1, at most 3 decimals)"},
    {"pressure of 2", kHead + "10 10 2 0\n", "line 4: pressure out of range (0..1, at most 3 decimals)"},
    {"pressure too fine", kHead + "10 10 0.1234 0\n", "line 4: pressure out of range (0..1, at most 3 decimals)"},
    {"time backwards", kHead + "10 10 1.000 40\n11 10 1.000 39\n", "line 5: time goes backwards: 39 ms after 40 ms"},
    {"time too large", kHead + "10 10 1.000 2147483648\n", "line 4: time must be a whole number of milliseconds, 0..2147483647"},
    {"field missing", kHead + "10 10 1.000\n", "line 4: expected \"X Y PRESSURE MILLISECONDS\""},
    {"field extra", kHead + "10 10 1.000 0 0\n", "line 4: expected \"X Y PRESSURE MILLISECONDS\""},
    {"two spaces", kHead + "10  10 1.000 0\n", "line 4: expected \"X Y PRESSURE MILLISECONDS\""},
    {"text after the ink", "velnor-ink 1\nink 0 0\n\n", "line 3: unexpected text after the last point"},
    {"a space after a point", kHead + "10 10 1.000 0 \n", "line 4: the line ends in a space"},
    {"a space after the magic", "velnor-ink 1 \nink 0 0\n", "line 1: the line ends in a space"},
    {"a space after a stroke", "velnor-ink 1\nink 1 1\nstroke 1 \n5 6 0.5 9\n", "line 3: the line ends in a space"},
    {"a space before a Windows line end", kHead + "10 10 1.000 0 \r\n", "line 4: the line ends in a space"},
};

// With ink held, and cleared first as TidyInk does (then the text is read into the ink's own
// storage, and what was read before the fault must not stay).
TEST(SignatureData, RefusesTextThatDoesNotParseAndKeepsTheInk)
{
    for (const bool cleared : {false, true}) {
        for (const Malformed& row : kMalformed) {
            SCOPED_TRACE(std::string(row.name) + (cleared ? ", ink cleared first" : ""));
            // A fresh device for each row, so ink left by one refused text cannot hide a failure
            // in the next.
            SignedDevice d(40);
            if (cleared)
                d.control.ClearInk();
            const sim::Ink before = d.pad.ink();
            try {
                d.control.SignatureData(row.text);
                // Reached only when the call did not throw. It records the failure without leaving
                // the test, so the ink is still compared and the other rows still run.
                ADD_FAILURE() << "not refused";
            } catch (const pad::RefusedCall& refusal) {
                EXPECT_EQ(refusal.why(), std::string("SignatureData: ") + row.why);
            }
            EXPECT_EQ(d.pad.ink(), before);
        }
    }
}

TEST(SignatureData, RefusesTextAboveTheSizeLimitBeforeReadingIt)
{
    Device d;
    const std::string huge((64u << 20) + 1, '\n');
    try {
        d.control.SignatureData(huge);
        ADD_FAILURE() << "not refused";
    } catch (const pad::RefusedCall& refusal) {
        EXPECT_EQ(refusal.why(), "SignatureData: the text has 67108865 bytes, above the limit of 67108864 (64 MiB)");
    }
}

struct Unwritable {
    const char* name;
    // Initialised as points first, then stroke starts. Messages count both from 1, so a fault at
    // index 1 is reported as point 2 or stroke 2.
    sim::Ink ink;
    const char* why;
};

// Ink no device holds: written, it would not read back, and a point out of the ranges would
// run past the buffer sized for the device's own.
const Unwritable kUnwritable[] = {
    {"negative x", {{{-5, 10, 500, 0}}, {0}}, "cannot write the ink: point 1: -5,10 is off the display"},
    {"x past the display", {{{10, 10, 500, 0}, {32767, 10, 500, 5}}, {0}}, "cannot write the ink: point 2: 32767,10 is off the display"},
    {"y past the display", {{{10, 240, 500, 0}}, {0}}, "cannot write the ink: point 1: 10,240 is off the display"},
    {"pressure above 1", {{{10, 10, 65535, 0}}, {0}}, "cannot write the ink: point 1: pressure 65535 is above 1000"},
    {"time above the limit", {{{10, 10, 500, 4000000000u}}, {0}}, "cannot write the ink: point 1: time 4000000000 ms is above 2147483647"},
    {"time backwards", {{{10, 10, 500, 40}, {11, 10, 500, 39}}, {0}}, "cannot write the ink: point 2: time goes backwards within its stroke"},
    {"points without strokes", {{{10, 10, 500, 0}}, {}}, "cannot write the ink: the strokes do not start at the first point"},
    {"a stroke past the points", {{{10, 10, 500, 0}}, {0, 1}}, "cannot write the ink: stroke 2 does not start after the one before, within the points"},
    {"strokes out of order", {{{10, 10, 500, 0}, {11, 10, 500, 0}, {12, 10, 500, 0}}, {0, 2, 1}},
     "cannot write the ink: stroke 3 does not start after the one before, within the points"},
};

TEST(SignatureData, RefusesToWriteInkNoDeviceHolds)
{
    for (const Unwritable& row : kUnwritable) {
        SCOPED_TRACE(row.name);
        try {
            // The result is dropped because the call has to throw before it returns any text.
            sim::SignatureData::write(row.ink);
            ADD_FAILURE() << "not refused";
        } catch (const sim::SignatureData::Unwritable& refusal) {
            EXPECT_STREQ(refusal.what(), row.why);
        }
    }
    // The edges of the ranges are the device's own.
    const sim::Ink edges{{{0, 0, 0, 0}, {319, 239, 1000, 2147483647u}}, {0}};
    // The lowest and highest accepted values go through both the writer's and the reader's checks,
    // so the two must agree on the limits. Time ends at 2147483647, the largest signed 32-bit
    // value, and pressure 1000 is written as 1.000.
    EXPECT_EQ(sim::SignatureData::read(sim::SignatureData::write(edges)), edges);
}

// What a pen-up needs to know of a text without reading its points: the header's count, refused
// as read() refuses a header; the points past it are read()'s to check.
TEST(SignatureData, CountsThePointsFromTheHeaderAlone)
{
    SignedDevice d(40);
    EXPECT_EQ(sim::SignatureData::pointCount(d.control.SignatureData()), std::uint64_t(d.pad.inkPointCount()));
    EXPECT_EQ(sim::SignatureData::pointCount(""), 0u);
    EXPECT_EQ(sim::SignatureData::pointCount("velnor-ink 1\nink 0 0\n"), 0u);
    EXPECT_EQ(sim::SignatureData::pointCount(kHead + "320 10 1.000 0\n"), 3u);
    for (const Malformed& row : kMalformed) {
        const std::string why = row.why;
        if (why.rfind("line 1:", 0) != 0 && why.rfind("line 2:", 0) != 0)
            continue;
        SCOPED_TRACE(row.name);
        try {
            static_cast<void>(sim::SignatureData::pointCount(row.text));
            ADD_FAILURE() << "not refused";
        } catch (const sim::SignatureData::Malformed& refusal) {
            EXPECT_EQ(refusal.what(), why);
        }
    }
}

} // namespace
