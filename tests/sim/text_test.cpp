#include "tests/sim/simfixture.h"
#include "tests/support/glyphs.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <string>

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

// A line of words repeated to at least `units` UTF-16 units.
std::string repeated(const std::string& words, std::size_t units)
{
    const auto wordsUnits = std::size_t(QString::fromStdString(words).size());
    std::string out;
    for (std::size_t made = 0; made < units; made += wordsUnits)
        out += words;
    return out;
}

// The first `units` UTF-16 units of a text, and its last ones, in UTF-8.
std::string firstUnits(const std::string& text, qsizetype units)
{
    return QString::fromStdString(text).first(units).toStdString();
}

std::string lastUnits(const std::string& text, qsizetype units)
{
    return QString::fromStdString(text).last(units).toStdString();
}

// A line that runs on far past the display's edge shows what the part of it that reaches the
// display shows (that part is short enough to be drawn whole): the glyphs, the blanked cell and
// the pixels around them, for either direction of the line and wherever it starts.
TEST(DrawText, ALineRunningPastTheEdgeShowsWhatItsVisiblePartShows)
{
    const std::string latin = repeated("Please see pharmacist for dosage instructions. ", 200'000);
    const std::string hebrew = repeated("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd ", 200'000);
    const std::string mixed = repeated("Name: \u0645\u0631\u062d\u0628\u0627 12 Zo\u00eb ", 200'000);
    const std::string numbersThenHebrew = "12 34 56 " + hebrew;
    const std::string tabbed = repeated("No.\t12\tZo\u00eb\t", 200'000);
    const std::string marked = repeated("e\u0301 \u5c71\u7530 Zo\u00eb ", 200'000);
    const struct {
        const char* name;
        std::int32_t height, width, bold;
        std::int16_t x, mode;
        const std::string& text;
        std::string visible;   // what reaches the display
    } rows[] = {
        {"left to right, from the left edge", 11, 8, 0, 0, PadControl::kTextOpaque, latin, firstUnits(latin, 60)},
        {"black only", 11, 8, 0, 0, PadControl::kBitmapBlackOnly, latin, firstUnits(latin, 60)},
        {"a few characters in from the right edge", 16, 10, 1, 300, PadControl::kTextOpaque, latin, firstUnits(latin, 6)},
        {"starting far left of the display", 11, 8, 0, -2000, PadControl::kTextOpaque, latin, firstUnits(latin, 400)},
        {"glyphs larger than the display", 400, 300, 1, -150, PadControl::kTextOpaque, latin, firstUnits(latin, 3)},
        {"starting past the right edge", 16, 10, 0, 330, PadControl::kTextOpaque, latin, ""},
        {"right to left, shown from its logical end", 16, 10, 0, 0, PadControl::kTextOpaque, hebrew, lastUnits(hebrew, 45)},
        {"right to left for its first strong character, after numbers", 16, 10, 0, 4, PadControl::kTextOpaque, numbersThenHebrew,
         lastUnits(hebrew, 45)},
        {"left to right with right-to-left words and numbers", 11, 8, 0, 0, PadControl::kTextOpaque, mixed, firstUnits(mixed, 60)},
        {"with tabs", 11, 8, 0, 0, PadControl::kTextOpaque, tabbed, firstUnits(tabbed, 57)},
        {"with combining marks and ideographs", 16, 10, 0, 0, PadControl::kTextOpaque, marked, firstUnits(marked, 59)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Device whole;
        Device part;
        for (Device* d : {&whole, &part}) {
            // Black where the text blanks its cell, so the cell shows as well as the glyphs.
            if (row.mode == PadControl::kTextOpaque)
                d->control.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kWholeDisplay);
            d->control.SetFont(row.height, row.width, row.bold, "Arial");
        }
        const std::string before = simtest::art(whole.pad.display(), simtest::kDisplay);
        whole.control.DrawText(PadControl::kVisibleDisplay, row.mode, row.x, 40, row.text);
        part.control.DrawText(PadControl::kVisibleDisplay, row.mode, row.x, 40, row.visible);
        const std::string shown = simtest::art(whole.pad.display(), simtest::kDisplay);
        EXPECT_EQ(shown, simtest::art(part.pad.display(), simtest::kDisplay));
        EXPECT_EQ(shown != before, !row.visible.empty()) << "the line shows where it reaches the display";
    }
}

} // namespace
