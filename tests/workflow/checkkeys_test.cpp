#include "pad/padscreenlayout.h"
#include "tests/workflow/workflowfixture.h"

#include <gtest/gtest.h>


namespace {

using workflow::DemoWorkflow;
using workflowtest::Fixture;

constexpr std::int16_t T = DemoWorkflow::kTrue;
constexpr std::int16_t F = DemoWorkflow::kFalse;

constexpr int kCaps = pad::PadScreenLayout::kKeyEasyOffCaps;
constexpr int kCounseling = pad::PadScreenLayout::kKeyDeclineCounseling;
constexpr int kClear = pad::PadScreenLayout::kKeyClear;

struct Flags {
    std::int16_t easyOffCaps;
    std::int16_t declineCounseling;
    std::int16_t clearPending;
    friend bool operator==(const Flags&, const Flags&) = default;
};

void PrintTo(const Flags& flags, std::ostream* os)
{
    *os << "{" << flags.easyOffCaps << ", " << flags.declineCounseling << ", " << flags.clearPending << "}";
}

struct KeyRow {
    const char* name;
    std::vector<int> keys;
    Flags before;
    const char* trace;   // everything after "event 10"
    Flags after;
};

void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }

const KeyRow kKeyRows[] = {
    {"EasyOffCapsTicked", {kCaps}, {F, F, F},
     "call 107 I2:0 -> I2:1\n"
     "call 109 I2:1\n"
     "call 104 I2:0 I2:3 I2:11 I2:74 I2:14 I2:13 I4:2\n"
     "call 107 I2:1 -> I2:0\n"
     "call 107 I2:2 -> I2:0\n"
     "call 107 I2:3 -> I2:0\n",
     {T, F, F}},
    // Unticking blanks exactly the mark's place, nothing of the box outline.
    {"EasyOffCapsUnticked", {kCaps}, {T, F, F},
     "call 107 I2:0 -> I2:1\n"
     "call 109 I2:1\n"
     "call 105 I2:0 I2:11 I2:74 I2:14 I2:13\n"
     "call 107 I2:1 -> I2:0\n"
     "call 107 I2:2 -> I2:0\n"
     "call 107 I2:3 -> I2:0\n",
     {F, F, F}},
    {"DeclineCounselingTicked", {kCounseling}, {F, F, F},
     "call 107 I2:0 -> I2:0\n"
     "call 107 I2:1 -> I2:1\n"
     "call 109 I2:1\n"
     "call 104 I2:0 I2:3 I2:11 I2:103 I2:14 I2:13 I4:2\n"
     "call 107 I2:2 -> I2:0\n"
     "call 107 I2:3 -> I2:0\n",
     {F, T, F}},
    {"DeclineCounselingUnticked", {kCounseling}, {F, T, F},
     "call 107 I2:0 -> I2:0\n"
     "call 107 I2:1 -> I2:1\n"
     "call 109 I2:1\n"
     "call 105 I2:0 I2:11 I2:103 I2:14 I2:13\n"
     "call 107 I2:2 -> I2:0\n"
     "call 107 I2:3 -> I2:0\n",
     {F, F, F}},
    // The toggle asks "nonzero", not "equals -1".
    {"AnyNonzeroFlagCountsAsTicked", {kCaps}, {1, F, F},
     "call 107 I2:0 -> I2:1\n"
     "call 109 I2:1\n"
     "call 105 I2:0 I2:11 I2:74 I2:14 I2:13\n"
     "call 107 I2:1 -> I2:0\n"
     "call 107 I2:2 -> I2:0\n"
     "call 107 I2:3 -> I2:0\n",
     {F, F, F}},
    // Clear empties the signature area only: both boxes keep their flags and marks.
    {"ClearKeepsBothBoxes", {kClear}, {T, T, F},
     "call 107 I2:0 -> I2:0\n"
     "call 107 I2:1 -> I2:0\n"
     "call 107 I2:2 -> I2:1\n"
     "call 105 I2:1 I2:32 I2:153 I2:37 I2:15\n"
     "pause 400\n"
     "call 105 I2:2 I2:0 I2:150 I2:320 I2:90\n"
     "call 107 I2:3 -> I2:0\n",
     {T, T, T}},
    {"BothBoxesInOneEventBoxOneFirst", {kCaps, kCounseling}, {F, T, F},
     "call 107 I2:0 -> I2:1\n"
     "call 109 I2:1\n"
     "call 104 I2:0 I2:3 I2:11 I2:74 I2:14 I2:13 I4:2\n"
     "call 107 I2:1 -> I2:1\n"
     "call 109 I2:1\n"
     "call 105 I2:0 I2:11 I2:103 I2:14 I2:13\n"
     "call 107 I2:2 -> I2:0\n"
     "call 107 I2:3 -> I2:0\n",
     {T, F, F}},
    {"BoxOneThenClearInOneEvent", {kCaps, kClear}, {F, F, F},
     "call 107 I2:0 -> I2:1\n"
     "call 109 I2:1\n"
     "call 104 I2:0 I2:3 I2:11 I2:74 I2:14 I2:13 I4:2\n"
     "call 107 I2:1 -> I2:0\n"
     "call 107 I2:2 -> I2:1\n"
     "call 105 I2:1 I2:32 I2:153 I2:37 I2:15\n"
     "pause 400\n"
     "call 105 I2:2 I2:0 I2:150 I2:320 I2:90\n"
     "call 107 I2:3 -> I2:0\n",
     {T, F, T}},
    {"NoKeyOnlyAsks", {}, {T, F, T},
     "call 107 I2:0 -> I2:0\n"
     "call 107 I2:1 -> I2:0\n"
     "call 107 I2:2 -> I2:0\n"
     "call 107 I2:3 -> I2:0\n",
     {T, F, T}},
};

class CheckKeysTest : public ::testing::TestWithParam<KeyRow> {};

TEST_P(CheckKeysTest, ActsOnEveryTouchedKeyInKeyOrder)
{
    const KeyRow& row = GetParam();
    Fixture f;
    f.demo.bEasyOffCaps = row.before.easyOffCaps;
    f.demo.bDeclineCounseling = row.before.declineCounseling;
    f.demo.bClearPending = row.before.clearPending;

    f.touch(row.keys);

    EXPECT_EQ(f.trace.text, std::string("event 10\n") + row.trace);
    EXPECT_EQ((Flags{f.demo.bEasyOffCaps, f.demo.bDeclineCounseling, f.demo.bClearPending}), row.after);
    EXPECT_FALSE(f.demo.ended());
}

INSTANTIATE_TEST_SUITE_P(Keys, CheckKeysTest, ::testing::ValuesIn(kKeyRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckKeys, TheSameBoxTwiceEndsUnticked)
{
    Fixture f;
    f.touch({kCaps});
    f.touch({kCaps});
    EXPECT_EQ(f.demo.bEasyOffCaps, 0);
    EXPECT_NE(f.trace.text.find("call 105 I2:0 I2:11 I2:74 I2:14 I2:13\n"), std::string::npos);
}

// A crossing the pad refuses is not swallowed: it reaches the window with the pad's reason.
TEST(CheckKeys, ARefusedCallPassesThrough)
{
    struct RefusingTarget : testsupport::ScriptedTarget {
        pad::Result invoke(int id, pad::InvokeKind kind, const pad::Args& args) override
        {
            if (id == 109)
                throw pad::RefusedCall(id, "not now");
            return ScriptedTarget::invoke(id, kind, args);
        }
    } device;
    testsupport::TraceText trace;
    pad::TracingTarget traced{device, trace.sink()};
    pad::PadControl control{traced};
    pad::PictureTable pictures;
    testsupport::RecordingPlatform platform{trace.sink()};
    workflow::DemoWorkflow demo{control, pictures, platform};

    device.answer(107, std::int16_t{1});
    EXPECT_THROW(demo.CheckKeys(), pad::RefusedCall);
    EXPECT_EQ(trace.text,
              "call 107 I2:0 -> I2:1\n"
              "error 109 \"not now\"\n");
    EXPECT_EQ(demo.bEasyOffCaps, 0);
}

} // namespace
