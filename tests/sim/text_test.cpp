/*
 * Draws text through PadControl on a simulated pad and judges it by the black pixels left on the
 * display. Each case builds a fresh Device, so nothing drawn earlier can count, and sets the font
 * before drawing. One test runs a table of lines with their font and place and compares bounds and
 * width; the others look for real glyphs in names of many scripts and in a string that mixes CJK
 * with accented Latin.
 */
#include "tests/sim/simfixture.h"
#include "tests/support/glyphs.h"

#include <gtest/gtest.h>

using pad::PadControl;
using pad::PadScreenLayout;
using pad::blackBounds;
using simtest::Device;

namespace {

struct Line {
    std::int32_t height, width, bold;
    std::int16_t x, y;
    const char* text;
    int measured;   // a colleague's measurement with Liberation Sans, px
};

constexpr std::int16_t summaryLine(int line)
{
    return std::int16_t(line * PadScreenLayout::kSummaryLineStep);
}

// Every line the demo draws on the pad, with its font and place.
const Line kDemoLines[] = {
    {16, 10, 1, PadScreenLayout::kPromptX, PadScreenLayout::kPromptY, "Please Sign Before Continuing...", 240},
    {11, 8, 0, 0, summaryLine(0), "Prescription Number: 998877665", 0},
    {11, 8, 0, 0, summaryLine(1), "Name: Livia Marchand", 0},
    {11, 8, 0, 0, summaryLine(2), "Insurance Provider: ZZZ Insurance", 0},
    {11, 8, 0, 0, summaryLine(3), "You have requested child-proof caps.", 0},
    {11, 8, 0, 0, summaryLine(3), "You have requested easy-off caps.", 0},
    {11, 8, 0, 0, summaryLine(4), "You have declined counseling.", 0},
    {11, 8, 0, 0, summaryLine(4), "Please see pharmacist for dosage instructions.", 276},
    {21, 12, 1, PadScreenLayout::kThankYouX, PadScreenLayout::kThankYouY, "Thank You For Signing!", 212},
};

TEST(DrawText, EveryDemoLineFitsTheDisplayInItsCell)
{
    for (const Line& line : kDemoLines) {
        SCOPED_TRACE(line.text);
        Device d;
        d.control.SetFont(line.height, line.width, line.bold, "Arial");
        d.control.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, line.x, line.y, line.text);
        const QRect ink = blackBounds(d.pad.display());
        EXPECT_GE(ink.left(), line.x);
        // QRect::right() is the last column inside, so this demands at least four white columns at
        // the right edge.
        EXPECT_LT(ink.right(), PadScreenLayout::kDisplayWidth - 4) << "leaves a margin on the right";
        EXPECT_GE(ink.top(), line.y);
        EXPECT_LT(ink.bottom(), line.y + line.height);
        // Readable: glyphs of the asked size, not squeezed; near what was measured elsewhere.
        EXPECT_GE(ink.height(), line.height / 2);
        if (line.measured) {
            // Integer division sets the tolerance: 240 allows 24 either way, 276 allows 27. A
            // measurement of 0 means there is none to compare with.
            EXPECT_NEAR(ink.width(), line.measured, line.measured / 10);
        }
        RecordProperty(line.text, ink.width());
    }
}

// The summary's name line in the pad's own font, for a name in each script: real glyphs.
TEST(DrawText, NamesInManyScriptsGetRealGlyphsOnThePad)
{
    for (const testsupport::ScriptName& row : testsupport::kScriptNames) {
        SCOPED_TRACE(row.script);
        Device d;
        d.control.SetFont(11, 8, 0, "Arial");
        const std::string line = std::string("Name: ") + row.name;
        d.control.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, 0, summaryLine(1), line);
        // A missing-glyph box is black too, so the bounds check below could not tell it from real
        // text.
        EXPECT_EQ(testsupport::missingGlyphs(QString::fromStdString(line), d.pad.font().font), 0) << row.name;
        EXPECT_FALSE(blackBounds(d.pad.display()).isNull());
    }
}

TEST(DrawText, FindsGlyphsForTextBeyondLatin)
{
    Device d;
    d.control.SetFont(16, 10, 0, "Arial");
    d.control.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, 0, 0, "山田 Zoë");
    EXPECT_GT(blackBounds(d.pad.display()).width(), 60);
    EXPECT_GT(simtest::blackCount(d.pad.display(), QRect(0, 0, 34, 16)), 30) << "the two CJK glyphs are drawn";
}

} // namespace
