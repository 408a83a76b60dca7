// The handlers against the simulated pad, whose SignatureData reads and parses real ink.
#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "pad/qtgeometry.h"
#include "sim/simulatedpad.h"
#include "tests/support/recordingplatform.h"
#include "workflow/demoworkflow.h"
#include "workflow/platform.h"

#include <QPoint>
#include <QRect>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using pad::PadScreenLayout;

struct SimBench {
    QTemporaryDir dir;
    pad::PictureTable pictures;
    std::int64_t now = 0;
    sim::SimulatedPad device{pictures, [this] { return now; }};
    pad::PadControl control{device};
    testsupport::RecordingPlatform platform{{}, dir.path().toStdString()};

    SimBench()
    {
        workflow::DemoWorkflow demo{control, pictures, platform};
        demo.Load();
        control.PadActive(1);
    }

    // One stroke of this many distinct points where ink is both captured and drawn, 5 ms apart.
    void sign(int points)
    {
        const QRect area = pad::toQRect(PadScreenLayout::kSignatureBox)
                               .intersected(pad::toQRect(PadScreenLayout::kSignatureWindow))
                               .adjusted(2, 2, -2, -2);
        auto at = [&](int i) {
            return QPoint(area.left() + i % area.width(), area.top() + (i / area.width() * 2 + i % 2) % area.height());
        };
        device.penDown(at(0));
        for (int i = 1; i < points; ++i) {
            now += 5;
            device.penMove(at(i));
        }
        device.penUp(at(points - 1));
    }

    void tapOk()
    {
        const QPoint ok{PadScreenLayout::kKeyRects[PadScreenLayout::kKeyOk].x + 5,
                        PadScreenLayout::kKeyRects[PadScreenLayout::kKeyOk].y + 5};
        device.penDown(ok);
        device.penUp(ok);
    }
};

void BM_TidyInkSimulated(benchmark::State& state)
{
    SimBench b;
    b.sign(int(state.range(0)));
    workflow::DemoWorkflow demo{b.control, b.pictures, b.platform};
    for (auto _ : state)
        demo.TidyInk();
    state.counters["ink_points"] = b.device.inkPointCount();
}
BENCHMARK(BM_TidyInkSimulated)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A signed OK: flash, summary drawn on the one-bit display, the ink read, release, end.
void BM_CheckKeysSignedOkSimulated(benchmark::State& state)
{
    SimBench b;
    b.sign(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        b.control.PadActive(1);
        b.tapOk();
        workflow::DemoWorkflow demo{b.control, b.pictures, b.platform};
        state.ResumeTiming();
        demo.CheckKeys();
    }
    state.counters["ink_points"] = b.device.inkPointCount();
    state.counters["paused_ms_per_call"] = double(b.platform.pausedMs) / double(state.iterations());
}
BENCHMARK(BM_CheckKeysSignedOkSimulated)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
