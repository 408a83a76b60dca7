#include "pad/padscreenlayout.h"
#include "tests/workflow/workflowfixture.h"

#include <gtest/gtest.h>

namespace {

using workflow::DemoWorkflow;
using workflowtest::Fixture;
using workflowtest::Flags;

constexpr std::int16_t T = DemoWorkflow::kTrue;
constexpr std::int16_t F = DemoWorkflow::kFalse;

constexpr int kCaps = pad::PadScreenLayout::kKeyEasyOffCaps;
constexpr int kCounseling = pad::PadScreenLayout::kKeyDeclineCounseling;
constexpr int kClear = pad::PadScreenLayout::kKeyClear;

struct KeyRow {
    const char* name;
    std::vector<int> keys;
    Flags before;        // set beforehand through the keys
    const char* trace;   // everything after "event 10"
    Flags after;
};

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

TEST(CheckKeys, ActsOnEveryTouchedKeyInKeyOrder)
{
    for (const KeyRow& row : kKeyRows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.setFlags(row.before);

        f.touch(row.keys);

        EXPECT_EQ(f.trace.text, std::string("event 10\n") + row.trace);
        EXPECT_EQ(f.flags(), row.after);
        EXPECT_FALSE(f.demo.ended());
    }
}

TEST(CheckKeys, TheSameBoxTwiceEndsUnticked)
{
    Fixture f;
    f.touch({kCaps});
    f.touch({kCaps});
    EXPECT_EQ(f.demo.bEasyOffCaps(), 0);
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
    EXPECT_EQ(demo.bEasyOffCaps(), 0);
}

} // namespace
