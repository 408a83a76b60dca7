// The whole pickup on the simulated pad, driven by pen input as a customer would give it.
#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "pad/qtgeometry.h"
#include "pad/tracingtarget.h"
#include "sim/simulatedpad.h"
#include "tests/support/recordingplatform.h"
#include "tests/support/recordingtarget.h"
#include "tests/workflow/imagechecks.h"
#include "tools/pickupformlayout.h"
#include "workflow/demoworkflow.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using pad::PadScreenLayout;
using pad::blackBounds;
using pad::toQRect;
using workflowtest::isWhite;

bool anyBlack(const QImage& display, const QRect& area) { return !isWhite(display.copy(area)); }

// The form's n-th element of a kind, counted in the order the form lists them.
QRect formElement(assetgen::PickupFormLayout::ElementKind kind, int n = 0)
{
    for (const assetgen::PickupFormLayout::FormElement& element : assetgen::PickupFormLayout::kFormElements)
        if (element.kind == kind && n-- == 0)
            return assetgen::toQRect(element);
    ADD_FAILURE() << "the form has no such element";
    return {};
}

// A signature in the box's left part, above its dashed line and right of its cross.
std::vector<QPoint> signature()
{
    const QPoint at(PadScreenLayout::kSignatureBox.x + 27, PadScreenLayout::kSignatureBox.y + 22);
    return {at, at + QPoint(10, 5), at + QPoint(25, -2), at + QPoint(50, 4), at + QPoint(90, -4)};
}

QRect boundsOf(const std::vector<QPoint>& points)
{
    QRect bounds(points.front(), points.front());
    for (const QPoint& p : points)
        bounds |= QRect(p, p);
    return bounds;
}

// What the workflow's fonts make of its text, which the layout does not hold: the summary's
// five lines, each 11 high; the thank-you line; the prompt.
constexpr int kSummaryLines = 5;
constexpr int kSummaryLineHeight = 11;
constexpr int kThankYouHeight = 21;
constexpr int kThankYouWidth = 212;
constexpr int kPromptHeight = 16;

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
    void tapKey(int key) { tap(pad::centreOf(PadScreenLayout::kKeyRects[std::size_t(key)])); }
    void sign() { stroke(signature()); }
};

TEST(SimulatedPickup, TickSignAndOkShowTheSummaryThenReleaseThePad)
{
    Pickup p;
    p.tapKey(PadScreenLayout::kKeyEasyOffCaps);
    ASSERT_EQ(p.demo.bEasyOffCaps(), workflow::DemoWorkflow::kTrue);
    EXPECT_TRUE(anyBlack(p.display(), toQRect(PadScreenLayout::kEasyOffCapsMark)));
    p.sign();
    ASSERT_GT(p.device.inkPointCount(), 0);

    bool summaryLooked = false;
    p.platform.onPause = [&](int ms) {
        if (ms != 6500)
            return;
        summaryLooked = true;
        const QImage& shown = p.display();
        const int width = PadScreenLayout::kDisplayWidth;
        for (int line = 0; line < kSummaryLines; ++line) {
            const QRect band(0, line * PadScreenLayout::kSummaryLineStep, width, kSummaryLineHeight);
            EXPECT_TRUE(anyBlack(shown, band)) << "summary line " << line;
        }
        EXPECT_TRUE(anyBlack(shown, toQRect(PadScreenLayout::kSummaryLogo)));
        EXPECT_TRUE(anyBlack(shown, QRect(PadScreenLayout::kThankYouX, PadScreenLayout::kThankYouY, kThankYouWidth,
                                          kThankYouHeight)));
        // Nothing of the form is left: between the last summary line and the logo, where the
        // second check box was, and below the thank-you line, where the signature box was.
        const int linesEnd = (kSummaryLines - 1) * PadScreenLayout::kSummaryLineStep + kSummaryLineHeight;
        EXPECT_FALSE(anyBlack(shown, QRect(0, linesEnd, width, PadScreenLayout::kSummaryLogo.y - linesEnd)));
        const int thankYouEnd = PadScreenLayout::kThankYouY + kThankYouHeight;
        EXPECT_FALSE(anyBlack(shown, QRect(0, thankYouEnd, width, PadScreenLayout::kDisplayHeight - thankYouEnd)));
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

// Unticking blanks the mark alone: the check box's outline around it stays whole.
TEST(SimulatedPickup, UntickingLeavesTheBoxOutlineWhole)
{
    Pickup p;
    const QRect box = formElement(assetgen::PickupFormLayout::ElementKind::CheckBox);
    const QImage before = p.display().copy(box);
    p.tapKey(PadScreenLayout::kKeyEasyOffCaps);
    p.tapKey(PadScreenLayout::kKeyEasyOffCaps);
    EXPECT_EQ(p.demo.bEasyOffCaps(), 0);
    EXPECT_TRUE(workflowtest::samePixels(p.display().copy(box), before));
}

// Clear empties the signature box and drops the ink at the pen-up; the ticked box stays ticked.
TEST(SimulatedPickup, ClearDropsTheInkAndKeepsTheTick)
{
    Pickup p;
    p.tapKey(PadScreenLayout::kKeyDeclineCounseling);
    p.sign();
    ASSERT_GT(p.device.inkPointCount(), 0);
    ASSERT_TRUE(anyBlack(p.display(), boundsOf(signature())));

    p.tapKey(PadScreenLayout::kKeyClear);
    EXPECT_EQ(p.device.inkPointCount(), 0);
    EXPECT_EQ(p.demo.bClearPending(), 0);
    EXPECT_EQ(p.demo.bDeclineCounseling(), workflow::DemoWorkflow::kTrue);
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
        EXPECT_LT(prompt.bottom(), PadScreenLayout::kPromptY + kPromptHeight);
    };
    p.tapKey(PadScreenLayout::kKeyOk);

    EXPECT_TRUE(promptLooked);
    EXPECT_FALSE(p.demo.ended());
    EXPECT_EQ(p.demo.bEasyOffCaps(), 0);
    // The restore draws the values 12 rows high; their 13th row is white, so the screen is as
    // Begin left it.
    EXPECT_TRUE(workflowtest::samePixels(p.display(), formWithValues));
}

} // namespace
