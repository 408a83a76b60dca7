#include "replay/scenario.h"

#include "pad/padscreenlayout.h"
#include "pad/tracetext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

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
        "pump 250   # events the pad posts\n"
        "close # done\n");
    ASSERT_EQ(s.lines.size(), 7u);
    EXPECT_EQ(s.lines[0].number, 2);
    EXPECT_EQ(std::get<BeginAction>(s.lines[0].action), (BeginAction{"Jane Doe", "112233445", "CBA Group"}));
    EXPECT_EQ(s.lines[1].number, 4);
    EXPECT_EQ(std::get<TapAction>(s.lines[1].action), (TapAction{{17, 80}}));
    EXPECT_EQ(std::get<StrokeAction>(s.lines[2].action), (StrokeAction{{{30, 200}, {40, 205}, {55, 198}}}));
    EXPECT_EQ(std::get<SnapshotAction>(s.lines[3].action).name, "after-begin");
    EXPECT_EQ(std::get<BeginAction>(s.lines[4].action),
              (BeginAction{"", std::nullopt, "a \"b\" \\ \n \x7f # not a comment"}));
    EXPECT_EQ(std::get<PumpAction>(s.lines[5].action), (PumpAction{250}));
    EXPECT_TRUE(std::holds_alternative<CloseAction>(s.lines[6].action));
    EXPECT_EQ(s.lines[6].number, 9);
    EXPECT_TRUE(s.hasSnapshots());
}

// An editor's byte-order mark is not an action; anywhere but the start it is text like any other.
TEST(Scenario, SkipsAByteOrderMarkAtTheStart)
{
    const Scenario s = parseScenario("\xEF\xBB\xBFtap 1 2\r\nclose\r\n");
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].number, 1);
    EXPECT_EQ(std::get<TapAction>(s.lines[0].action), (TapAction{{1, 2}}));
    EXPECT_EQ(s.lines[1].number, 2);
}

// Only pause- and digits is a frame's name; a snapshot may come as near to it as it likes.
TEST(Scenario, SnapshotNamesNearAPauseFrameAreTheirOwn)
{
    for (const char* name : {"pause", "pause-", "pause-1a", "pause_1", "pause--1", "xpause-1", "pauses-1", "after-pause-1"}) {
        SCOPED_TRACE(name);
        const Scenario s = parseScenario(std::string("snapshot ") + name + "\n");
        EXPECT_EQ(std::get<SnapshotAction>(s.lines[0].action).name, name);
    }
}

TEST(Scenario, DisplayCornersAreOnTheDisplay)
{
    const Scenario s = parseScenario("tap 0 0\ntap 319 239\nstroke 0,239 319,0\n");
    EXPECT_EQ(std::get<TapAction>(s.lines[1].action), (TapAction{{319, 239}}));
}

TEST(Scenario, APumpRunsFromOneMillisecondToAMinute)
{
    const Scenario s = parseScenario("pump 1\npump 60000\n");
    EXPECT_EQ(std::get<PumpAction>(s.lines[0].action), (PumpAction{1}));
    EXPECT_EQ(std::get<PumpAction>(s.lines[1].action), (PumpAction{kMaxPumpMilliseconds}));
}

PenPoint centreOf(int key)
{
    const pad::PadRect& r = pad::PadScreenLayout::kKeyRects[static_cast<std::size_t>(key)];
    return {std::int16_t(r.x + r.w / 2), std::int16_t(r.y + r.h / 2)};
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
    {"binary", std::string("tap 1 2\n\x7f" "ELF\0\x01", 14), 2, "not text (a NUL byte)"},
    {"NUL further on", std::string("tap 1 2\n\n# a comment\ntap 3\0 4\n", 30), 4, "NUL byte"},
    {"NUL after a byte-order mark", std::string("\xEF\xBB\xBF\0", 4), 1, "NUL byte"},
    {"only a byte-order mark", "\xEF\xBB\xBF\n", 0, "no action"},
    {"byte-order mark not at the start", "tap 1 2\n\xEF\xBB\xBFtap 3 4\n", 2, "unknown action \"\xEF\xBB\xBFtap\""},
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
    {"snapshot named as the first pause frame", "snapshot pause-1\n", 1, "snapshot name \"pause-1\" is a pause frame's"},
    {"pause frame name in capitals", "tap 1 2\nsnapshot PAUSE-2\n", 2, "\"PAUSE-2\" is a pause frame's"},
    {"pause frame name in mixed case", "snapshot Pause-03\n", 1, "\"Pause-03\" is a pause frame's"},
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
    {"pump without a time", "pump\n", 1, "pump takes milliseconds, 1 to 60000"},
    {"pump of nothing", "pump 0\n", 1, "pump takes milliseconds, 1 to 60000, not 0"},
    {"pump backwards", "pump -1\n", 1, "1 to 60000, not -1"},
    {"pump past a minute", "pump 60001\n", 1, "1 to 60000, not 60001"},
    {"pump past any int", "pump 99999999999\n", 1, "1 to 60000, not 99999999999"},
    {"pump of a fraction", "pump 2.5\n", 1, "expected a whole number of milliseconds, got \"2.5\""},
    {"pump with a unit", "pump 5ms\n", 1, "got \"5ms\""},
    {"pump with two numbers", "pump 5 5\n", 1, "pump takes one number"},
    {"unknown action names pump", "wait 5\n", 1, "(begin, tap, stroke, snapshot, pump or close)"},
    // Text of the file goes into the message in the trace's quoting: no escape sequence reaches
    // the terminal.
    {"terminal codes as an action", "tap 1 2\n\x1b[2J\x07\n", 2, "unknown action \"\\x1b[2J\\x07\""},
    {"terminal codes as a key", "tap \x1b]0;owned\x07\n", 1, "unknown key \"\\x1b]0;owned\\x07\""},
    {"control byte in a number", "tap 1\x1b 2\n", 1, "expected a whole number for x, got \"1\\x1b\""},
    {"control byte in a point", "stroke 1,2 \x07\n", 1, "expected x,y, got \"\\x07\""},
    {"control byte in a begin key", "begin \x1b\n", 1, "expected name=, number= or insurance=, got \"\\x1b\""},
    {"control byte as a begin key", "begin \x1b[1m=1\n", 1, "unknown begin value \"\\x1b[1m\""},
    {"control byte in a snapshot name", "snapshot a\x1b" "b\n", 1, "snapshot name \"a\\x1b" "b\""},
    {"control byte as an escape", "begin name=\"\\\x1b\"\n", 1, "unknown escape: \\ before the byte \\x1b"},
    {"DEL as an escape", "begin name=\"\\\x7f\"\n", 1, "unknown escape: \\ before the byte \\x7f"},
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
            const std::string what = error.what();
            EXPECT_NE(what.find(row.says), std::string::npos) << pad::quoteText(what);
            const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
            EXPECT_TRUE(std::none_of(what.begin(), what.end(), control)) << pad::quoteText(what);
            if (row.line > 0) {
                EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(row.line) + ": ", 0), 0u);
            }
        }
    }
}

// On the registered control the customer holds the pen and the display stays on the pad; the
// virtual pad takes the pen through its window, and still no snapshot.
TEST(Scenario, TheRegisteredPadRefusesPenActionsAndSnapshotsByLine)
{
    const struct {
        const char* name;
        const char* text;
        int line;          // refused on a real control; 0: accepted
        int virtualLine;   // refused on the virtual pad; 0: accepted
        const char* says;  // on a real control
    } rows[] = {
        {"begin, pumps and close", "pump 10\nbegin name=x\npump 500\nclose\n", 0, 0, ""},
        {"a tap", "begin\npump 5\n\ntap ok\n", 4, 0, "takes no pen actions: a real pad's pen is the customer's"},
        {"a stroke", "stroke 1,2 3,4\n", 1, 0, "takes no pen actions"},
        {"a snapshot", "begin\nsnapshot form\n", 2, 2, "takes no snapshots: a real pad's display cannot be read back"},
        {"the first of several", "pump 5\nsnapshot a\ntap 1 2\n", 2, 2, "snapshots"},
        {"a snapshot after pen actions", "tap 1 2\nstroke 1,2 3,4\nsnapshot a\n", 1, 3, "pen actions"},
    };
    const auto refusedLine = [](const Scenario& s, ReplayPad pad) {
        try {
            checkScenarioFor(s, pad);
            return std::pair(0, std::string());
        } catch (const ScenarioError& error) {
            return std::pair(error.line(), std::string(error.what()));
        }
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Scenario s = parseScenario(row.text);
        EXPECT_NO_THROW(checkScenarioFor(s, ReplayPad::Simulated));
        const auto [line, says] = refusedLine(s, ReplayPad::RegisteredControl);
        EXPECT_EQ(line, row.line);
        EXPECT_NE(says.find(row.says), std::string::npos) << says;
        const auto [virtualLine, virtualSays] = refusedLine(s, ReplayPad::VirtualPad);
        EXPECT_EQ(virtualLine, row.virtualLine);
        if (row.virtualLine) {
            EXPECT_NE(virtualSays.find("the virtual pad takes no snapshots"), std::string::npos) << virtualSays;
        }
    }
}

TEST(Scenario, AnUnreadableFileIsAScenarioError)
{
    EXPECT_THROW(loadScenario("/nonexistent/scenario.txt"), ScenarioError);
}

} // namespace
