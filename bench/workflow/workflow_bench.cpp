// The workflow's handlers on a scripted pad: what they cost themselves, without a device model.
// Pauses are counted, not slept; Begin's files go to a temporary folder (no fsync).
#include "bench/workflow/scratchfolders.h"
#include "pad/dispatchtarget.h"
#include "pad/padcontract.h"
#include "pad/padcontrol.h"
#include "pad/picturetable.h"
#include "tests/support/recordingplatform.h"
#include "workflow/demoworkflow.h"
#include "workflow/platform.h"
#include "workflow/valueimage.h"
#include "workflow/valueimagefile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using pad::PadControl;

// Answers as a pad would: the keys in keyMask report a touch, InkCount and SignatureData give
// the ink set up by the benchmark, and written ink is kept.
class BenchTarget : public pad::DispatchTarget {
public:
    unsigned keyMask = 0;
    std::int16_t inkCount = 0;
    std::string ink;

    pad::Result invoke(int id, pad::InvokeKind kind, const pad::Args& args) override
    {
        using pad::dispatchId, pad::Operation;
        switch (id) {
        case dispatchId(Operation::QueryKeyRegion):
            return pad::Value{std::int16_t((keyMask >> std::get<std::int16_t>(args[0])) & 1u)};
        case dispatchId(Operation::InkCount):
            return pad::Value{inkCount};
        case dispatchId(Operation::SignatureData):
            if (kind == pad::InvokeKind::Get)
                return pad::Value{ink};
            ink = std::get<std::string>(args[0]);
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }
};

// Ink text of about the size a pad gives for this many points.
std::string inkOf(int points)
{
    std::string text = "v1";
    for (int i = 0; i < points; ++i)
        text += ';' + std::to_string(12 + i % 300) + ',' + std::to_string(180 + i % 50) + ",0.75," + std::to_string(i * 5);
    return text;
}

struct Bench {
    explicit Bench(const QString& folder = benchfolders::temporaryFolder())
        : dir(benchfolders::scratchIn(folder))
    {
    }

    QTemporaryDir dir;
    BenchTarget device;
    PadControl control{device};
    pad::PictureTable pictures;
    testsupport::RecordingPlatform platform{{}, dir.path().toStdString()};
};

void BM_Begin(benchmark::State& state)
{
    Bench b;
    workflow::DemoWorkflow demo{b.control, b.pictures, b.platform};
    for (auto _ : state)
        demo.Begin("112233445", "Jane Doe", "CBA Group");
}
BENCHMARK(BM_Begin)->Unit(benchmark::kMicrosecond);

// The same with the value images on the memory file system, where one is mounted.
void BM_BeginOnTmpfs(benchmark::State& state, const QString& memory)
{
    Bench b(memory);
    workflow::DemoWorkflow demo{b.control, b.pictures, b.platform};
    for (auto _ : state)
        demo.Begin("112233445", "Jane Doe", "CBA Group");
}
[[maybe_unused]] const bool beginOnTmpfs = [] {
    if (const std::optional<QString> memory = benchfolders::memoryFolder())
        benchmark::RegisterBenchmark("BM_BeginOnTmpfs", BM_BeginOnTmpfs, *memory)->Unit(benchmark::kMicrosecond);
    return true;
}();

// Begin's parts for its widest value: drawing, the write by rename, the read back.
void BM_ValueImageDraw(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(workflow::ValueImage("Jane Doe", 105, 13));
}
BENCHMARK(BM_ValueImageDraw)->Unit(benchmark::kMicrosecond);

void BM_ValueImageWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "Name.BMP";
    const workflow::ValueImage image("Jane Doe", 105, 13);
    for (auto _ : state)
        workflow::writeValueImageFile(image.image(), file);
}
BENCHMARK(BM_ValueImageWrite)->Unit(benchmark::kMicrosecond);

// The read-back's decoding alone; the read itself is part of the write above.
void BM_ValueImageRead(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "Name.BMP";
    workflow::writeValueImageFile(workflow::ValueImage("Jane Doe", 105, 13).image(), file);
    QFile written(QString::fromStdString(file.string()));
    if (!written.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot read the written value image");
        return;
    }
    const QByteArray bytes = written.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(workflow::decodeValueImage(bytes, file));
}
BENCHMARK(BM_ValueImageRead)->Unit(benchmark::kMicrosecond);

// Both boxes, Clear and an unsigned OK in one event: every path of CheckKeys but the end.
void BM_CheckKeysAllKeysUnsigned(benchmark::State& state)
{
    Bench b;
    b.device.keyMask = 0b1111;
    workflow::DemoWorkflow demo{b.control, b.pictures, b.platform};
    for (auto _ : state)
        demo.CheckKeys();
    state.counters["paused_ms_per_call"] = double(b.platform.pausedMs) / double(state.iterations());
}
BENCHMARK(BM_CheckKeysAllKeysUnsigned)->Unit(benchmark::kMicrosecond);

// A signed OK: the summary, the ink read once, the release and the end.
void BM_CheckKeysSignedOk(benchmark::State& state)
{
    Bench b;
    b.device.keyMask = 0b1000;
    b.device.inkCount = std::int16_t(state.range(0));
    b.device.ink = inkOf(int(state.range(0)));
    for (auto _ : state) {
        workflow::DemoWorkflow demo{b.control, b.pictures, b.platform};
        demo.CheckKeys();
    }
    state.counters["ends"] = double(b.platform.ends);
}
BENCHMARK(BM_CheckKeysSignedOk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_TidyInkScripted(benchmark::State& state)
{
    Bench b;
    b.device.ink = inkOf(int(state.range(0)));
    workflow::DemoWorkflow demo{b.control, b.pictures, b.platform};
    for (auto _ : state)
        demo.TidyInk();
    state.counters["ink_bytes"] = double(b.device.ink.size());
}
BENCHMARK(BM_TidyInkScripted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
