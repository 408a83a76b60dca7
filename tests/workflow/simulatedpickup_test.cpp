// The whole pickup on the simulated pad, driven by pen input as a customer would give it.
#include "workflow/demoworkflow.h"
#include "tests/workflow/imagechecks.h"
#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "pad/qtgeometry.h"
#include "tests/support/recordingplatform.h"
#include "tests/support/recordingtarget.h"
#include "sim/simulatedpad.h"
#include "pad/tracingtarget.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using pad::PadScreenLayout;
using pad::blackBounds;
using pad::toQRect;
using workflowtest::isWhite;

QRect keyRect(int key) { return toQRect(PadScreenLayout::kKeyRects[std::size_t(key)]); }

bool anyBlack(const QImage& display, const QRect& area) { return !isWhite(display.copy(area)); }

// Pauses go into the trace and, at once, to the test, which looks at the pad mid-pause.
class InspectingPlatform : public testsupport::RecordingPlatform {
public:
    using RecordingPlatform::RecordingPlatform;
    void pause(int milliseconds) override
    {
        RecordingPlatform::pause(milliseconds);
        if (onPause)
            onPause(milliseconds);
    }
    std::function<void(int)> onPause;
};

struct Pickup {
    QTemporaryDir dir;
    testsupport::TraceText trace;
    pad::PictureTable pictures;
    std::int64_t now = 0;
    sim::SimulatedPad device{pictures, [this] { return now; }};
    pad::TracingTarget traced{device, trace.sink()};
    pad::PadControl control{traced};
    InspectingPlatform platform{trace.sink(), dir.path().toStdString()};
    workflow::DemoWorkflow demo{control, pictures, platform};

    Pickup()
    {
        control.bindEvents([this] { demo.CheckKeys(); }, [this] { demo.TidyInk(); });
        demo.Load();
        demo.Begin("112233445", "Jane Doe", "CBA Group");
    }

    const QImage& display() const { return device.display(); }

    // Pen samples 5 ms apart, as a 200 Hz pad gives them.
    void stroke(const std::vector<QPoint>& points)
    {
        device.penDown(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) {
            now += 5;
            device.penMove(points[i]);
        }
        now += 5;
        device.penUp(points.back());
    }
    void tap(QPoint at) { stroke({at}); }
    void tapKey(int key) { tap(keyRect(key).center()); }
    void sign() { stroke({{30, 200}, {40, 205}, {55, 198}, {80, 204}, {120, 196}}); }
};

TEST(SimulatedPickup, TickSignAndOkShowTheSummaryThenReleaseThePad)
{
    Pickup p;
    p.tapKey(PadScreenLayout::kKeyEasyOffCaps);
    ASSERT_EQ(p.demo.bEasyOffCaps, workflow::DemoWorkflow::kTrue);
    EXPECT_TRUE(anyBlack(p.display(), toQRect(PadScreenLayout::kEasyOffCapsMark)));
    p.sign();
    ASSERT_GT(p.device.inkPointCount(), 0);

    bool summaryLooked = false;
    p.platform.onPause = [&](int ms) {
        if (ms != 6500)
            return;
        summaryLooked = true;
        const QImage& shown = p.display();
        for (int line = 0; line < 5; ++line) {
            const QRect band(0, line * PadScreenLayout::kSummaryLineStep, 320, 11);
            EXPECT_TRUE(anyBlack(shown, band)) << "summary line " << line;
        }
        EXPECT_TRUE(anyBlack(shown, toQRect(PadScreenLayout::kSummaryLogo)));
        EXPECT_TRUE(anyBlack(shown, QRect(PadScreenLayout::kThankYouX, PadScreenLayout::kThankYouY, 212, 21)));
        // Nothing of the form is left: the check-box outline and the signature box are gone.
        EXPECT_FALSE(anyBlack(shown, QRect(0, 92, 320, 26)));
        EXPECT_FALSE(anyBlack(shown, QRect(0, 205, 320, 35)));
    };
    p.tapKey(PadScreenLayout::kKeyOk);

    EXPECT_TRUE(summaryLooked);
    EXPECT_NE(p.trace.text.find("S:\"You have requested easy-off caps.\""), std::string::npos);
    EXPECT_NE(p.trace.text.find("S:\"Please see pharmacist for dosage instructions.\""), std::string::npos);
    EXPECT_TRUE(p.demo.ended());
    EXPECT_TRUE(p.platform.ended());
    EXPECT_TRUE(isWhite(p.display()));
    EXPECT_EQ(p.device.padMode(), 1);
    EXPECT_FALSE(p.device.padActive());

    // The same pen-up's event 11 came after the end and sent nothing to the pad.
    const std::string afterEnd = p.trace.text.substr(p.trace.text.rfind("end\n") + 4);
    EXPECT_EQ(afterEnd, "event 11\n");
}

// Unticking blanks the mark alone: the box outline, whose right edge is column 27, stays whole.
TEST(SimulatedPickup, UntickingLeavesTheBoxOutlineWhole)
{
    Pickup p;
    const QRect box(7, 73, 21, 16);
    const QImage before = p.display().copy(box);
    p.tapKey(PadScreenLayout::kKeyEasyOffCaps);
    p.tapKey(PadScreenLayout::kKeyEasyOffCaps);
    EXPECT_EQ(p.demo.bEasyOffCaps, 0);
    EXPECT_TRUE(workflowtest::samePixels(p.display().copy(box), before));
}

// Clear empties the signature box and drops the ink at the pen-up; the ticked box stays ticked.
TEST(SimulatedPickup, ClearDropsTheInkAndKeepsTheTick)
{
    Pickup p;
    p.tapKey(PadScreenLayout::kKeyDeclineCounseling);
    p.sign();
    ASSERT_GT(p.device.inkPointCount(), 0);
    ASSERT_TRUE(anyBlack(p.display(), QRect(30, 196, 91, 10)));   // the stroke, above the dashed line

    p.tapKey(PadScreenLayout::kKeyClear);
    EXPECT_EQ(p.device.inkPointCount(), 0);
    EXPECT_EQ(p.demo.bClearPending, 0);
    EXPECT_EQ(p.demo.bDeclineCounseling, workflow::DemoWorkflow::kTrue);
    EXPECT_TRUE(anyBlack(p.display(), toQRect(PadScreenLayout::kDeclineCounselingMark)));
    const QRect lower = toQRect(PadScreenLayout::kLowerArea);
    EXPECT_TRUE(workflowtest::samePixels(p.display().copy(lower), p.device.backgroundStore().copy(lower)));
}

// OK without ink: the prompt for 2 s, then the form and the three values come back, boxes empty.
TEST(SimulatedPickup, OkWithoutInkPromptsThenRestoresTheForm)
{
    Pickup p;
    const QImage formWithValues = p.display().copy();
    p.tapKey(PadScreenLayout::kKeyEasyOffCaps);

    bool promptLooked = false;
    p.platform.onPause = [&](int ms) {
        if (ms != 2000)
            return;
        promptLooked = true;
        const QRect prompt = blackBounds(p.display());
        EXPECT_GE(prompt.top(), PadScreenLayout::kPromptY);
        EXPECT_LT(prompt.bottom(), PadScreenLayout::kPromptY + 16);
    };
    p.tapKey(PadScreenLayout::kKeyOk);

    EXPECT_TRUE(promptLooked);
    EXPECT_FALSE(p.demo.ended());
    EXPECT_EQ(p.demo.bEasyOffCaps, 0);
    // The restore draws the values 12 rows high; their 13th row is white, so the screen is as
    // Begin left it.
    EXPECT_TRUE(workflowtest::samePixels(p.display(), formWithValues));
}

} // namespace
