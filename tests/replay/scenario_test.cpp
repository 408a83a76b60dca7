#include "replay/scenario.h"

#include "pad/padscreenlayout.h"

#include <gtest/gtest.h>

using namespace replay;

namespace {

TEST(Scenario, ReadsEveryActionWithItsLineNumber)
{
    const Scenario s = parseScenario(
        "# a whole pickup\n"
        "begin name=\"Jane Doe\" number=112233445 insurance=\"CBA Group\"   # type values\n"
        "\n"
        "tap 17 80\n"
        "stroke 30,200 40,205 55,198\r\n"
        "snapshot after-begin\n"
        "begin name=\"\" insurance=\"a \\\"b\\\" \\\\ \\n \\x7f # not a comment\"\n"
        "close # done\n");
    ASSERT_EQ(s.lines.size(), 6u);
    EXPECT_EQ(s.lines[0].number, 2);
    EXPECT_EQ(std::get<BeginAction>(s.lines[0].action), (BeginAction{"Jane Doe", "112233445", "CBA Group"}));
    EXPECT_EQ(s.lines[1].number, 4);
    EXPECT_EQ(std::get<TapAction>(s.lines[1].action), (TapAction{{17, 80}}));
    EXPECT_EQ(std::get<StrokeAction>(s.lines[2].action), (StrokeAction{{{30, 200}, {40, 205}, {55, 198}}}));
    EXPECT_EQ(std::get<SnapshotAction>(s.lines[3].action).name, "after-begin");
    EXPECT_EQ(std::get<BeginAction>(s.lines[4].action),
              (BeginAction{"", std::nullopt, "a \"b\" \\ \n \x7f # not a comment"}));
    EXPECT_TRUE(std::holds_alternative<CloseAction>(s.lines[5].action));
    EXPECT_EQ(s.lines[5].number, 8);
    EXPECT_TRUE(s.hasSnapshots());
}

TEST(Scenario, DisplayCornersAreOnTheDisplay)
{
    const Scenario s = parseScenario("tap 0 0\ntap 319 239\nstroke 0,239 319,0\n");
    EXPECT_EQ(std::get<TapAction>(s.lines[1].action), (TapAction{{319, 239}}));
}

PenPoint centreOf(int key)
{
    const pad::PadRect& r = pad::PadScreenLayout::kKeyRects[static_cast<std::size_t>(key)];
    return {r.x + r.w / 2, r.y + r.h / 2};
}

TEST(Scenario, ANamedTapIsTheCentreOfItsKey)
{
    using L = pad::PadScreenLayout;
    const struct {
        const char* line;
        PenPoint at;
    } rows[] = {
        {"tap ok", centreOf(L::kKeyOk)},
        {"tap clear", centreOf(L::kKeyClear)},
        {"tap easy-off-caps", centreOf(L::kKeyEasyOffCaps)},
        {"tap decline-counseling\t# a comment", centreOf(L::kKeyDeclineCounseling)},
        {"tap ok", {270, 165}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const Scenario s = parseScenario(std::string(row.line) + "\n");
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_EQ(std::get<TapAction>(s.lines[0].action), (TapAction{row.at}));
    }
}

// A named tap must land on its key and away from the ink window, or it would tap something else.
TEST(Scenario, EveryNamedTapLandsOnItsKeyOutsideTheInkWindow)
{
    using L = pad::PadScreenLayout;
    const Scenario s = parseScenario("tap easy-off-caps\ntap decline-counseling\ntap clear\ntap ok\n");
    const int keys[] = {L::kKeyEasyOffCaps, L::kKeyDeclineCounseling, L::kKeyClear, L::kKeyOk};
    ASSERT_EQ(s.lines.size(), std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i]);
        const PenPoint at = std::get<TapAction>(s.lines[i].action).at;
        const pad::PadRect& key = L::kKeyRects[static_cast<std::size_t>(keys[i])];
        EXPECT_TRUE(at.x >= key.x && at.x < key.right() && at.y >= key.y && at.y < key.bottom());
        const pad::PadRect& ink = L::kSignatureWindow;
        EXPECT_FALSE(at.y >= ink.y && at.y < ink.bottom());
    }
}

struct Malformed {
    const char* name;
    std::string text;
    int line;
    const char* says;
};

const Malformed kMalformed[] = {
    {"empty file", "", 0, "no action"},
    {"only comments", "# nothing\n\n", 0, "no action"},
    {"binary", std::string("tap 1 2\n\x7f" "ELF\0\x01", 14), 0, "not text"},
    {"unknown action", "tap 1 2\njump 3 4\n", 2, "unknown action \"jump\""},
    {"x off the display", "tap 320 5\n", 1, "x 320 is off the display (0..319)"},
    {"y off the display", "tap 5 240\n", 1, "y 240 is off the display (0..239)"},
    {"negative", "tap -1 5\n", 1, "off the display"},
    {"not a number", "tap one 5\n", 1, "expected a whole number for x"},
    {"tap with three numbers", "tap 1 2 3\n", 1, "tap takes only x and y"},
    {"tap with one number", "tap 1\n", 1, "tap needs x and y"},
    {"tap with nothing", "tap\n", 1, "tap needs x and y, or a key: ok, clear, easy-off-caps or decline-counseling"},
    {"unknown key", "tap 1 2\ntap okay\n", 2, "unknown key \"okay\" (ok, clear, easy-off-caps or decline-counseling)"},
    {"key names are lower case", "tap OK\n", 1, "unknown key \"OK\""},
    {"key glued to a comma", "tap ok,\n", 1, "unknown key \"ok,\""},
    {"key with a number after it", "tap ok 5\n", 1, "tap ok takes nothing more"},
    {"key with a key after it", "tap clear ok\n", 1, "tap clear takes nothing more"},
    {"key used as a coordinate", "tap 5 ok\n", 1, "expected a whole number for y"},
    {"stroke of one point", "stroke 3,4\n", 1, "at least two points"},
    {"stroke pair without comma", "stroke 3,4 5\n", 1, "expected x,y"},
    {"stroke point off the display", "stroke 3,4 5,999\n", 1, "y 999 is off the display"},
    {"bad snapshot name", "snapshot ../x\n", 1, "may hold only letters"},
    {"snapshot without name", "snapshot\n", 1, "needs a name"},
    {"unknown begin key", "begin colour=red\n", 1, "unknown begin value \"colour\""},
    {"begin key twice", "begin name=a name=b\n", 1, "name given twice"},
    {"begin without value", "begin name=\n", 1, "expected a value"},
    {"begin value after a blank", "begin name= number=5\n", 1, "expected a value"},
    {"begin bare word", "begin name\n", 1, "expected name=, number= or insurance="},
    {"unterminated quote", "begin name=\"Jane\n", 1, "unterminated"},
    {"unknown escape", "begin name=\"a\\tb\"\n", 1, "unknown escape \\t"},
    {"short hex escape", "begin name=\"\\x4\"\n", 1, "two hex digits"},
    {"text glued to a quote", "begin name=\"a\"b\n", 1, "expected a blank"},
    {"line after close", "close\n\ntap 1 2\n", 3, "nothing may follow close"},
    {"close with words", "close now\n", 1, "close takes nothing"},
};

TEST(Scenario, RefusesMalformedTextNamingTheLine)
{
    for (const Malformed& row : kMalformed) {
        SCOPED_TRACE(row.name);
        try {
            parseScenario(row.text);
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& error) {
            EXPECT_EQ(error.line(), row.line);
            EXPECT_NE(std::string(error.what()).find(row.says), std::string::npos) << error.what();
            if (row.line > 0) {
                EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(row.line) + ": ", 0), 0u);
            }
        }
    }
}

TEST(Scenario, AnUnreadableFileIsAScenarioError)
{
    EXPECT_THROW(loadScenario("/nonexistent/scenario.txt"), ScenarioError);
}

} // namespace
