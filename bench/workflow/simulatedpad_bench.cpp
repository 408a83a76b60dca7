// The handlers against the simulated pad, whose SignatureData reads and parses real ink.
#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "pad/qtgeometry.h"
#include "pad/tracingtarget.h"
#include "sim/simulatedpad.h"
#include "tests/support/recordingplatform.h"
#include "workflow/demoworkflow.h"
#include "workflow/platform.h"

#include <QPoint>
#include <QRect>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>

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

// The replay's trace file without the file: pieces gathered in a buffer of its size, which is
// emptied (counted as written) when the next piece would overfill it.
class BufferedTrace : public pad::TraceStream {
public:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    BufferedTrace() { m_buffer.reserve(kBufferBytes); }

    void write(std::string_view piece) override
    {
        if (m_buffer.size() + piece.size() > kBufferBytes) {
            written += m_buffer.size();
            m_buffer.clear();
            if (piece.size() >= kBufferBytes) {
                written += piece.size();
                return;
            }
        }
        m_buffer.append(piece);
    }
    void endLine() override { write("\n"); }
    std::size_t size() const { return written + m_buffer.size(); }
    void clear()
    {
        written = 0;
        m_buffer.clear();
    }

private:
    std::size_t written = 0;
    std::string m_buffer;
};

// One pen-up with this much ink held: the pad raises event 11, and TidyInk reads the whole ink
// out and writes it back. The pen touches where no key and no ink window is, so the ink held
// stays the same. Traced, each crossing is also written as the replay writes its trace, in
// pieces through a buffer of the trace file's size, the ink text twice (read, written back).
void penUps(benchmark::State& state, bool traced)
{
    SimBench b;
    b.sign(int(state.range(0)));
    BufferedTrace trace;
    std::optional<pad::TracingTarget> line;
    if (traced)
        line.emplace(b.device, trace);
    pad::PadControl control{line ? static_cast<pad::DispatchTarget&>(*line) : b.device};
    workflow::DemoWorkflow demo{control, b.pictures, b.platform};
    control.bindEvents([&demo] { demo.CheckKeys(); }, [&demo] { demo.TidyInk(); });
    const QPoint nowhere(PadScreenLayout::kWholeDisplay.centreX(), PadScreenLayout::kWholeDisplay.centreY());
    std::size_t tracedBytes = 0;
    for (auto _ : state) {
        b.now += 5;
        b.device.penDown(nowhere);
        b.now += 5;
        b.device.penUp(nowhere);
        tracedBytes += trace.size();
        trace.clear();
    }
    state.counters["ink_points"] = b.device.inkPointCount();
    state.counters["trace_bytes_per_pen_up"] = double(tracedBytes) / double(state.iterations());
    state.SetComplexityN(state.range(0));
}

void BM_PenUpWithInkHeld(benchmark::State& state)
{
    penUps(state, false);
}
BENCHMARK(BM_PenUpWithInkHeld)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

void BM_PenUpWithInkHeldTraced(benchmark::State& state)
{
    penUps(state, true);
}
BENCHMARK(BM_PenUpWithInkHeldTraced)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

} // namespace
