#include "pad/padcontract.h"
#include "pad/padcontrol.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingtarget.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using pad::PadControl;
using pad::PadRect;
using testsupport::ScriptedTarget;
using testsupport::TraceText;

namespace {

struct Fixture {
    ScriptedTarget device;
    TraceText trace;
    pad::TracingTarget traced{device, trace.sink()};
    PadControl control{traced};
};

struct Crossing {
    const char* name;
    std::function<void(PadControl&)> send;
    const char* line;
};

// One row per operation and property: the id, the kind and every argument's type are in the line.
const Crossing kCrossings[] = {
    {"ConfigureDisplay", [](PadControl& p) { p.ConfigureDisplay({0, 320, 240, 180, 120, 2050, 1520}); },
     "call 99 I2:0 I2:320 I2:240 I2:180 I2:120 I2:2050 I2:1520"},
    {"SetSignatureWindow", [](PadControl& p) { p.SetSignatureWindow(1, PadRect{12, 176, 318, 55}); },
     "call 100 I2:1 I2:12 I2:176 I2:318 I2:55"},
    {"SetSignatureBox", [](PadControl& p) { p.SetSignatureBox(PadRect{3, 178, 309, 51}); },
     "call 101 I2:3 I2:178 I2:309 I2:51"},
    {"DrawText", [](PadControl& p) { p.DrawText(0, 2, 10, 110, "Hi"); },
     "call 103 I2:0 I2:2 I2:10 I2:110 I2:0 I2:0 I2:0 S:\"Hi\""},
    {"DrawBitmap", [](PadControl& p) { p.DrawBitmap(1, 2, PadRect{0, 0, 320, 240}, 1); },
     "call 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:1"},
    {"UpdateRegion", [](PadControl& p) { p.UpdateRegion(1, PadRect{32, 153, 37, 15}); },
     "call 105 I2:1 I2:32 I2:153 I2:37 I2:15"},
    {"AddKeyRegion", [](PadControl& p) { p.AddKeyRegion(2, 1, PadRect{30, 155, 40, 20}); },
     "call 106 I2:2 I2:1 I2:30 I2:155 I2:40 I2:20"},
    {"QueryKeyRegion", [](PadControl& p) { p.QueryKeyRegion(3); }, "call 107 I2:3 -> I2:0"},
    {"Command109", [](PadControl& p) { p.Command109(1); }, "call 109 I2:1"},
    {"SetFont", [](PadControl& p) { p.SetFont(16, 10, 1, "Arial"); },
     "call 111 I4:16 I4:10 I4:1 I2:0 I2:0 I2:0 S:\"Arial\""},
    {"Command113", [](PadControl& p) { p.Command113(3); }, "call 113 I2:3"},
    {"ClearInk", [](PadControl& p) { p.ClearInk(); }, "call 67"},
    {"InkCount", [](PadControl& p) { p.InkCount(); }, "get 70 -> I2:0"},
    {"SignatureData read", [](PadControl& p) { p.SignatureData(); }, "get 49 -> S:\"\""},
    {"SignatureData write", [](PadControl& p) { p.SignatureData("ink"); }, "put 49 S:\"ink\""},
    {"InputWidth", [](PadControl& p) { p.InputWidth(2100); }, "put 5 I2:2100"},
    {"InputHeight", [](PadControl& p) { p.InputHeight(1600); }, "put 6 I2:1600"},
    {"InputLeft", [](PadControl& p) { p.InputLeft(500); }, "put 7 I2:500"},
    {"InputTop", [](PadControl& p) { p.InputTop(500); }, "put 8 I2:500"},
    {"InputRight", [](PadControl& p) { p.InputRight(2600); }, "put 9 I2:2600"},
    {"InputBottom", [](PadControl& p) { p.InputBottom(2100); }, "put 10 I2:2100"},
    {"PadActive", [](PadControl& p) { p.PadActive(1); }, "put 28 I2:1"},
    {"SignatureOption", [](PadControl& p) { p.SignatureOption(5); }, "put 32 I2:5"},
    {"PadMode", [](PadControl& p) { p.PadMode(2); }, "put 60 I2:2"},
};

TEST(PadControl, EachOperationSendsItsIdKindAndArgumentTypes)
{
    for (const Crossing& crossing : kCrossings) {
        SCOPED_TRACE(crossing.name);
        Fixture f;
        crossing.send(f.control);
        EXPECT_EQ(f.trace.text, std::string(crossing.line) + "\n");
    }
}

struct ShortAnswer {
    const char* name;
    pad::Value answer;
    std::int16_t read;
};

// 107 and 70 come back as signed 16-bit; a wider answer saturates so a huge ink count can never
// wrap into "nothing signed".
const ShortAnswer kShortAnswers[] = {
    {"I2 as it is", std::int16_t{-1}, -1},
    {"I4 in range", std::int32_t{1234}, 1234},
    {"I4 above range", std::int32_t{40000}, std::numeric_limits<std::int16_t>::max()},
    {"I4 below range", std::int32_t{-40000}, std::numeric_limits<std::int16_t>::min()},
    {"I4 largest", std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int16_t>::max()},
};

TEST(PadControl, QueriesReadSigned16BitAndSaturate)
{
    for (const ShortAnswer& row : kShortAnswers) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.device.answer(pad::dispatchId(pad::Operation::InkCount), row.answer);
        f.device.answer(pad::dispatchId(pad::Operation::QueryKeyRegion), row.answer);
        EXPECT_EQ(f.control.InkCount(), row.read);
        EXPECT_EQ(f.control.QueryKeyRegion(0), row.read);
    }
}

TEST(PadControl, AnswerOfTheWrongTypeIsRefused)
{
    Fixture f;
    f.device.answer(pad::dispatchId(pad::Operation::InkCount), std::string("many"));
    f.device.answer(pad::dispatchId(pad::Operation::SignatureData), std::int16_t{3});
    EXPECT_THROW(f.control.InkCount(), pad::RefusedCall);
    EXPECT_THROW(f.control.SignatureData(), pad::RefusedCall);
}

TEST(PadControl, KeyTouchedAndPenUpReachTheirHandlersAndOthersAreIgnored)
{
    Fixture f;
    std::string seen;
    f.control.bindEvents([&] { seen += "keys "; }, [&] { seen += "penup "; });
    for (const pad::EventRow& event : pad::kPadEvents)
        f.device.raise(event.index());
    EXPECT_EQ(seen, "keys penup ");
    EXPECT_EQ(f.trace.text.substr(0, 16), "event 0\nevent 1\n");
}


} // namespace
