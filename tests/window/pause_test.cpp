// The program's real pauses: the event loop goes on while a handler is held, and what reaches the
// window meanwhile (a click that assistive technology makes, the close) is handled once the
// handler has returned, exactly as if it had come just after it.
#include "pad/padscreenlayout.h"
#include "pad/qtgeometry.h"
#include "sim/padview.h"
#include "tests/support/recordingplatform.h"
#include "tests/window/windowfixture.h"
#include "window/desktopplatform.h"
#include "window/frmvelnordemo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pad::PadScreenLayout;
using sim::PadView;

// Writes each pause into the trace as the recording platform does, then holds it for real, but
// briefly: what matters here is what happens while the handler is held. The action given for
// the Nth pause comes from the event loop during that pause.
class LivePlatform : public testsupport::RecordingPlatform {
public:
    static constexpr int kHeldMs = 30;

    using RecordingPlatform::RecordingPlatform;

    void pause(int milliseconds) override
    {
        RecordingPlatform::pause(milliseconds);
        ++m_count;
        if (m_count == duringPause && action)
            QTimer::singleShot(0, [this] { action(); });
        window::DesktopPlatform().pause(kHeldMs);
    }

    int duringPause = 0;
    std::function<void()> action;

private:
    int m_count = 0;
};

// What a pickup does, in device and operator terms.
using Step = std::function<void(window::frmVelnorDemo&, PadView&)>;

void tapKey(PadView& view, int key)
{
    const QPoint at = pad::centreOf(PadScreenLayout::kKeyRects[std::size_t(key)]);
    view.pen(PadView::PenPhase::Down, at);
    view.pen(PadView::PenPhase::Up, at);
}

const Step kBegin = [](window::frmVelnorDemo& w, PadView&) { w.cmdStart()->click(); };
const Step kSign = [](window::frmVelnorDemo&, PadView& v) {
    v.pen(PadView::PenPhase::Down, {40, 200});
    v.pen(PadView::PenPhase::Move, {80, 205});
    v.pen(PadView::PenPhase::Up, {120, 198});
};
const Step kTapOk = [](window::frmVelnorDemo&, PadView& v) { tapKey(v, PadScreenLayout::kKeyOk); };
const Step kTapClear = [](window::frmVelnorDemo&, PadView& v) { tapKey(v, PadScreenLayout::kKeyClear); };
const Step kClose = [](window::frmVelnorDemo& w, PadView&) { w.close(); };

// Lets the event loop take what waited for a handler.
void settle()
{
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < 50)
        QCoreApplication::processEvents();
}

struct HeldCase {
    const char* name;
    std::vector<Step> before;   // up to the step whose handler pauses
    Step pausing;               // that step
    int duringPause;            // which of its pauses (from 1) the action comes in
    Step action;                // what comes to the window during it
};

void PrintTo(const HeldCase& row, std::ostream* out)
{
    *out << row.name;
}

class WhatComesDuringAPause : public testing::TestWithParam<HeldCase> {};

// The oracle: the same steps, the action right after the pausing step, on the recording platform.
TEST_P(WhatComesDuringAPause, IsHandledAsIfItCameRightAfterTheHandler)
{
    const HeldCase& row = GetParam();

    BasicWindowFixture<> expected;
    expected.window.show();
    for (const Step& step : row.before)
        step(expected.window, *expected.view);
    row.pausing(expected.window, *expected.view);
    if (!expected.platform.ended())
        row.action(expected.window, *expected.view);
    settle();

    BasicWindowFixture<LivePlatform> live;
    live.window.show();
    for (const Step& step : row.before)
        step(live.window, *live.view);
    ASSERT_EQ(live.platform.pausedMs, 0) << "the steps before the pausing one pause nothing";
    live.platform.duringPause = row.duringPause;
    bool acted = false;
    live.platform.action = [&] {
        acted = true;
        row.action(live.window, *live.view);
    };
    row.pausing(live.window, *live.view);
    settle();

    EXPECT_TRUE(acted) << "the action came during no pause";
    EXPECT_EQ(live.trace.text, expected.trace.text);
    // After a signed pickup the real program is gone: no close is left to take.
    if (!expected.platform.ended()) {
        EXPECT_EQ(live.window.isVisible(), expected.window.isVisible());
    }
    EXPECT_TRUE(live.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, WhatComesDuringAPause,
    testing::Values(HeldCase{"CloseDuringTheClearFlash", {kBegin, kSign}, kTapClear, 1, kClose},
                    HeldCase{"CloseDuringTheOkFlash", {kBegin}, kTapOk, 1, kClose},
                    HeldCase{"CloseDuringThePrompt", {kBegin}, kTapOk, 2, kClose},
                    HeldCase{"BeginDuringThePrompt", {kBegin}, kTapOk, 2, kBegin},
                    HeldCase{"BeginThenCloseDuringThePrompt", {kBegin}, kTapOk, 2,
                             [](window::frmVelnorDemo& w, PadView& v) {
                                 kBegin(w, v);
                                 kClose(w, v);
                             }},
                    HeldCase{"BeginDuringTheSummary", {kBegin, kSign}, kTapOk, 2, kBegin},
                    HeldCase{"CloseDuringTheSummary", {kBegin, kSign}, kTapOk, 2, kClose}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

TEST(DesktopPause, LastsItsTimeWhileTheEventLoopGoesOn)
{
    constexpr int kPauseMs = 120;
    int timersRun = 0;
    qint64 timerAt = -1;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(20, [&] {
        ++timersRun;
        timerAt = clock.elapsed();
    });
    window::DesktopPlatform().pause(kPauseMs);
    const qint64 held = clock.elapsed();

    EXPECT_EQ(timersRun, 1) << "the event loop stood still during the pause";
    EXPECT_LT(timerAt, kPauseMs);
    EXPECT_GE(held, kPauseMs);
}

} // namespace
