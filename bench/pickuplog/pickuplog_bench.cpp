// The signature log: a record's write at OK (on the benchmark's folder and on tmpfs), and list
// and verify over a log of 100,000 records.
#include "pickuplog/pickuplog.h"
#include "pickuplog/signatureink.h"
#include "sim/ink.h"
#include "sim/signaturedata.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace {

std::optional<QString> memoryFolder()
{
    struct statfs info {};
    if (::statfs("/dev/shm", &info) != 0 || info.f_type != TMPFS_MAGIC)
        return std::nullopt;
    return QStringLiteral("/dev/shm");
}

// A signature's ink: four strokes of loops and a line, 300 points, as a hand writes them.
std::string signatureText()
{
    sim::Ink ink;
    int time = 0;
    for (int s = 0; s < 4; ++s) {
        ink.strokeStarts.push_back(ink.points.size());
        time = 0;
        for (int i = 0; i < 75; ++i) {
            const double t = i / 74.0;
            sim::InkPoint point;
            point.x = static_cast<std::int16_t>(20 + s * 70 + t * 60 + 10 * std::sin(t * 12));
            point.y = static_cast<std::int16_t>(150 + 25 * std::cos(t * 9 + s));
            point.pressure = static_cast<std::uint16_t>(300 + 600 * std::sin(t * 3.1));
            point.time = static_cast<std::uint32_t>(time += 8);
            ink.points.push_back(point);
        }
    }
    return sim::SignatureData::write(ink);
}

pickuplog::PickupRecord signedPickup()
{
    static const pickuplog::PickupRecord record = [] {
        pickuplog::PickupRecord r;
        r.customerName = "Jane Doe";
        r.prescriptionNumber = "112233445";
        r.insuranceProvider = "CBA Group";
        r.easyOffCaps = true;
        r.pad = pickuplog::PadKind::Simulated;
        r.programVersion = "0.1";
        const std::string text = signatureText();
        r.signatureUnits = pickuplog::unitsOfWtf8(text);
        r.ink = pickuplog::decodeInk(text);
        std::fprintf(stderr, "a record: %zu units, pictures of %zu and %zu bytes\n", r.signatureUnits.size(),
                     r.ink ? r.ink->padPng.size() : 0, r.ink ? r.ink->largePng.size() : 0);
        return r;
    }();
    return record;
}

void BM_PickupLogAppend(benchmark::State& state, const QString& folder)
{
    QTemporaryDir dir(folder + QStringLiteral("/pickuplog_bench-XXXXXX"));
    pickuplog::PickupLog log(dir.filePath(QStringLiteral("pickups.sqlite")).toStdString(),
                             pickuplog::PickupLog::Mode::CreateOrOpen);
    const pickuplog::PickupRecord record = signedPickup();
    for (auto _ : state)
        benchmark::DoNotOptimize(log.append(record));
}

// One log of N records for every run that reads it, made once (on tmpfs where there is one).
pickuplog::PickupLog& logOf(std::int64_t records)
{
    static std::map<std::int64_t, std::pair<std::unique_ptr<QTemporaryDir>, std::unique_ptr<pickuplog::PickupLog>>> logs;
    auto& entry = logs[records];
    if (!entry.second) {
        const QString folder = memoryFolder().value_or(QDir::tempPath());
        entry.first = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/pickuplog_bench-XXXXXX"));
        entry.second = std::make_unique<pickuplog::PickupLog>(
            entry.first->filePath(QStringLiteral("pickups.sqlite")).toStdString(),
            pickuplog::PickupLog::Mode::CreateOrOpen);
        pickuplog::PickupRecord record = signedPickup();
        for (std::int64_t i = 0; i < records; ++i) {
            record.timeUtc.clear();
            record.prescriptionNumber = std::to_string(100000000 + i);
            entry.second->append(record);
        }
    }
    return *entry.second;
}

void BM_PickupLogList(benchmark::State& state)
{
    pickuplog::PickupLog& log = logOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(log.list());
}

void BM_PickupLogVerify(benchmark::State& state)
{
    pickuplog::PickupLog& log = logOf(state.range(0));
    for (auto _ : state) {
        const pickuplog::Verdict verdict = log.verify();
        if (!verdict.holds)
            state.SkipWithError(verdict.how.c_str());
    }
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("BM_PickupLogAppend/folder", BM_PickupLogAppend, QDir::tempPath())
        ->Unit(benchmark::kMicrosecond);
    if (const std::optional<QString> memory = memoryFolder())
        benchmark::RegisterBenchmark("BM_PickupLogAppend/tmpfs", BM_PickupLogAppend, *memory)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PickupLogList", BM_PickupLogList)->Arg(100000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PickupLogVerify", BM_PickupLogVerify)->Arg(100000)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
