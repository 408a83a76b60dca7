#include "tests/sim/simfixture.h"

#include "pad/padcontract.h"
#include "pad/padscreenlayout.h"
#include "pad/tracingtarget.h"
#include "sim/signaturedata.h"
#include "tests/support/recordingplatform.h"
#include "tests/support/recordingtarget.h"
#include "workflow/demoworkflow.h"

#include <gtest/gtest.h>

using pad::Args;
using pad::InvokeKind;
using pad::Operation;
using pad::PadControl;
using pad::PadScreenLayout;
using pad::PictureTable;
using simtest::blackCount;
using simtest::Device;
using I2 = std::int16_t;
using I4 = std::int32_t;

namespace {

int id(Operation which)
{
    return pad::dispatchId(which);
}

TEST(SimulatedPad, PowersOnBlankInactiveWithTheDefaultFontAndNothingStored)
{
    Device d;
    EXPECT_EQ(blackCount(d.pad.display()), 0);
    EXPECT_EQ(blackCount(d.pad.backgroundStore()), 0);
    EXPECT_EQ(d.pad.display().size(), simtest::kDisplay.size());
    EXPECT_FALSE(d.pad.padActive());
    EXPECT_EQ(d.pad.padMode(), 0);
    EXPECT_EQ(d.control.InkCount(), 0);
    EXPECT_EQ(d.control.SignatureData(), "velnor-ink 1\nink 0 0\n");
    EXPECT_TRUE(d.pad.deviceLog().empty());
    for (I2 key = 0; key < PadScreenLayout::kKeyCount; ++key)
        EXPECT_EQ(d.control.QueryKeyRegion(key), 0);
    EXPECT_EQ(d.pad.font().font.family(), "Arial");
    EXPECT_FALSE(d.pad.font().font.bold());
    EXPECT_EQ(d.pad.font().cellHeight, 16);

    // Pen input does nothing until PadActive is 1; even then no key and no ink exist yet.
    const QPoint onFirstKey = pad::centreOf(PadScreenLayout::kKeyRects[PadScreenLayout::kKeyEasyOffCaps]);
    d.pad.penDown(onFirstKey);
    d.pad.penUp(onFirstKey);
    EXPECT_FALSE(d.pad.penIsDown());
    d.control.PadActive(1);
    int events = 0;
    d.pad.setEventSink([&](int) { ++events; });
    d.pad.penDown(onFirstKey);
    d.pad.penUp(onFirstKey);
    EXPECT_EQ(events, 1) << "only the pen up";
    EXPECT_EQ(d.control.InkCount(), 0);
}

struct Refusal {
    const char* name;
    int id;
    InvokeKind kind;
    Args args;
    const char* why;
};

const Refusal kRefusals[] = {
    {"unknown id", 42, InvokeKind::Call, {}, "unknown id 42"},
    {"too few", id(Operation::ConfigureDisplay), InvokeKind::Call, {I2{0}, I2{1}, I2{2}, I2{3}, I2{4}, I2{5}}, "expects 7 arguments, got 6"},
    {"too many", id(Operation::ClearInk), InvokeKind::Call, {I2{1}}, "expects no arguments, got 1"},
    {"property without value", id(Operation::PadMode), InvokeKind::Put, {}, "expects 1 argument, got 0"},
    {"I4 for I2", id(Operation::UpdateRegion), InvokeKind::Call, {I2{0}, I2{0}, I4{0}, I2{1}, I2{1}}, "argument 3 must be I2, got I4"},
    {"I2 for the handle", id(Operation::DrawBitmap), InvokeKind::Call, {I2{0}, I2{2}, I2{0}, I2{0}, I2{1}, I2{1}, I2{1}}, "argument 7 must be I4, got I2"},
    {"text for a number", id(Operation::SetFont), InvokeKind::Call, {std::string("16"), I4{10}, I4{1}, I2{0}, I2{0}, I2{0}, std::string("Arial")}, "argument 1 must be I4, got S"},
    {"number for the text", id(Operation::DrawText), InvokeKind::Call, {I2{0}, I2{2}, I2{0}, I2{0}, I2{0}, I2{0}, I2{0}, I2{0}}, "argument 8 must be S, got I2"},
    {"text written as a number", id(Operation::SignatureData), InvokeKind::Put, {I2{0}}, "argument 1 must be S, got I2"},
    {"no picture", id(Operation::DrawBitmap), InvokeKind::Call, {I2{0}, I2{2}, I2{0}, I2{0}, I2{1}, I2{1}, I4{9}}, "no picture with handle 9"},
    {"handle 0", id(Operation::DrawBitmap), InvokeKind::Call, {I2{1}, I2{3}, I2{0}, I2{0}, I2{1}, I2{1}, I4{0}}, "no picture with handle 0"},
    {"bitmap mode", id(Operation::DrawBitmap), InvokeKind::Call, {I2{0}, I2{1}, I2{0}, I2{0}, I2{1}, I2{1}, I4{1}}, "bitmap mode 1 is not 2 (copy) or 3 (black only)"},
    {"destination", id(Operation::DrawBitmap), InvokeKind::Call, {I2{2}, I2{2}, I2{0}, I2{0}, I2{1}, I2{1}, I4{1}}, "destination 2 is not 0 (display) or 1 (background store)"},
    {"text mode", id(Operation::DrawText), InvokeKind::Call, {I2{0}, I2{0}, I2{0}, I2{0}, I2{0}, I2{0}, I2{0}, std::string("x")}, "text mode 0 is not 2 (black on white) or 3 (black only)"},
    {"region mode", id(Operation::UpdateRegion), InvokeKind::Call, {I2{3}, I2{0}, I2{0}, I2{1}, I2{1}}, "region mode 3 is not 0 (blank), 1 (invert) or 2 (from the store)"},
    {"key number", id(Operation::AddKeyRegion), InvokeKind::Call, {I2{4}, I2{1}, I2{0}, I2{0}, I2{1}, I2{1}}, "key 4 is not one of 0..3"},
    {"font height", id(Operation::SetFont), InvokeKind::Call, {I4{100000}, I4{10}, I4{1}, I2{0}, I2{0}, I2{0}, std::string("Arial")}, "font height 100000 is outside -480..480"},
    {"font width", id(Operation::SetFont), InvokeKind::Call, {I4{16}, I4{-1}, I4{1}, I2{0}, I2{0}, I2{0}, std::string("Arial")}, "font width -1 is outside 0..480"},
    {"method read", id(Operation::QueryKeyRegion), InvokeKind::Get, {}, "QueryKeyRegion is called, not read"},
    {"count written", id(Operation::InkCount), InvokeKind::Put, {I2{3}}, "InkCount is read, not written"},
    {"count called", id(Operation::InkCount), InvokeKind::Call, {}, "InkCount is read, not called"},
    {"property read", id(Operation::PadActive), InvokeKind::Get, {}, "PadActive is written, not read"},
    {"property called", id(Operation::InputLeft), InvokeKind::Call, {I2{500}}, "InputLeft is written, not called"},
    {"ink called", id(Operation::SignatureData), InvokeKind::Call, {}, "SignatureData is read or written, not called"},
    {"ink text", id(Operation::SignatureData), InvokeKind::Put, {std::string("velnor-ink 2\n")}, "SignatureData: line 1: version 2 is not supported (this pad reads 1)"},
};

// Every refusal leaves the pad as it was: same displays, ink, keys and log.
TEST(SimulatedPad, RefusesBadCrossingsWithAClearReasonAndChangesNothing)
{
    for (const Refusal& row : kRefusals) {
        SCOPED_TRACE(row.name);
        Device d;
        d.control.UpdateRegion(PadControl::kRegionInvert, {0, 0, 10, 10});
        d.control.SignatureData("velnor-ink 1\nink 1 1\nstroke 1\n5 5 1.000 0\n");
        const QImage display = d.pad.display().copy();
        const std::vector<std::string> log = d.pad.deviceLog();
        try {
            d.pad.invoke(row.id, row.kind, row.args);
            ADD_FAILURE() << "not refused";
        } catch (const pad::RefusedCall& refusal) {
            EXPECT_EQ(refusal.id(), row.id);
            EXPECT_EQ(refusal.why(), row.why);
        }
        EXPECT_EQ(d.pad.display(), display);
        EXPECT_EQ(d.pad.inkPointCount(), 1);
        EXPECT_EQ(d.pad.deviceLog(), log);
    }
}

TEST(SimulatedPad, ARefusalCrossesTheTraceAsAnErrorLine)
{
    Device d;
    testsupport::TraceText trace;
    pad::TracingTarget traced(d.pad, trace.sink());
    PadControl control(traced);
    control.ClearInk();
    EXPECT_THROW(control.DrawBitmap(0, 2, {0, 0, 10, 10}, 9), pad::RefusedCall);
    EXPECT_THROW(traced.invoke(42, InvokeKind::Call, {}), pad::RefusedCall);
    EXPECT_EQ(trace.text,
              "call 67\n"
              "error 104 \"no picture with handle 9\"\n"
              "error 42 \"unknown id 42\"\n");
}

TEST(SimulatedPad, KeysOutsideTheDeviceAndUndefinedKeysReadUntouched)
{
    Device d;
    d.control.AddKeyRegion(0, 1, {-50, -50, 10, 10});   // wholly off the display: never an error
    d.control.AddKeyRegion(1, 1, {300, 230, 100, 100});
    for (const I2 key : {I2{-1}, I2{0}, I2{1}, I2{2}, I2{3}, I2{4}, I2{32767}, I2{-32768}})
        EXPECT_EQ(d.control.QueryKeyRegion(key), 0) << key;
}

TEST(SimulatedPad, StartUpStoresItsSettingsInTheDeviceLog)
{
    Device d;
    testsupport::RecordingPlatform platform;
    workflow::DemoWorkflow demo(d.control, d.pictures, platform);
    demo.Load();
    d.control.SignatureOption(5);
    d.control.Command109(1);
    d.control.Command113(3);
    d.control.PadMode(1);   // a second write replaces the first, in place
    // The log as the device records it: pinned here, like a trace.
    const std::vector<std::string> expected = {
        "ConfigureDisplay 0 320 240 180 120 2050 1520",
        "InputLeft 500",
        "InputRight 2600",
        "InputTop 500",
        "InputBottom 2100",
        "InputWidth 2100",
        "InputHeight 1600",
        "SetSignatureBox 3 178 309 51",
        "SetSignatureWindow 1 12 176 318 55",
        "PadMode 1",
        "SignatureOption 5",
        "Command109 1",
        "Command113 3",
    };
    EXPECT_EQ(d.pad.deviceLog(), expected);
    EXPECT_EQ(d.pad.padMode(), 1);
    EXPECT_FALSE(d.pad.padActive()) << "start-up does not switch the pad on";
    // The form is stored and shown.
    EXPECT_EQ(d.pad.display(), d.pad.backgroundStore());
    EXPECT_GT(blackCount(d.pad.display()), 1000);
}

TEST(SimulatedPad, ClearInkDropsTheInkAndLeavesTheDisplay)
{
    Device d;
    d.control.UpdateRegion(PadControl::kRegionInvert, {0, 0, 5, 5});
    d.control.SignatureData("velnor-ink 1\nink 1 2\nstroke 2\n5 5 1.000 0\n6 5 1.000 5\n");
    const QImage before = d.pad.display().copy();
    d.control.ClearInk();
    EXPECT_EQ(d.control.InkCount(), 0);
    EXPECT_EQ(d.pad.display(), before);
}

TEST(SimulatedPad, InkCountSaturatesAtTheLargest16BitValue)
{
    std::string text = "velnor-ink 1\nink 1 40000\nstroke 40000\n";
    for (int i = 0; i < 40000; ++i)
        text += "10 10 0.500 " + std::to_string(i) + "\n";
    Device d;
    d.control.SignatureData(text);
    EXPECT_EQ(d.pad.inkPointCount(), 40000);
    const pad::Result count = d.pad.invoke(id(Operation::InkCount), InvokeKind::Get, {});
    ASSERT_TRUE(count && std::holds_alternative<I2>(*count));
    EXPECT_EQ(std::get<I2>(*count), 32767);
}

TEST(SimulatedPad, TellsTheObserverEachChangeOfTheVisibleDisplayOnly)
{
    Device d;
    std::vector<QRect> changes;
    d.pad.addDisplayObserver([&](const QRect& rect) { changes.push_back(rect); });
    d.control.UpdateRegion(PadControl::kRegionInvert, {-5, 230, 20, 20});
    d.control.DrawBitmap(PadControl::kBackgroundStore, PadControl::kBitmapCopy, PadScreenLayout::kWholeDisplay, PictureTable::kBackgroundScreen);
    d.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapBlackOnly, PadScreenLayout::kEasyOffCapsMark, PictureTable::kXMark);
    d.control.UpdateRegion(PadControl::kRegionBlank, {400, 0, 5, 5});   // nothing on the display: no call
    d.control.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, 0, 0, "A");
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0], QRect(0, 230, 15, 10));
    EXPECT_EQ(changes[1], pad::toQRect(PadScreenLayout::kEasyOffCapsMark));
    EXPECT_TRUE(changes[2].contains(QRect(0, 0, 5, 16)));
}

} // namespace
