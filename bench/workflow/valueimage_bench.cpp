// One value image's way to its file, step by step, for the widest value (the name): the encode,
// then the file steps, each row doing one more of them, so that a step's cost is the difference
// between two rows. The file rows run in the benchmark's folder (".../folder") and, where one
// is mounted, on the memory file system beside it (".../tmpfs").
#include "bench/workflow/scratchfolders.h"
#include "files/filereplacement.h"
#include "pad/bitmapcodec.h"
#include "workflow/valueimage.h"
#include "workflow/valueimagefile.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

QByteArray nameImageBytes()
{
    return pad::encodeRgbBitmap(workflow::ValueImage("Jane Doe", 105, 13).image(), pad::BitmapResolution::OfImage);
}

void BM_ValueImageEncode(benchmark::State& state)
{
    const workflow::ValueImage image("Jane Doe", 105, 13);
    for (auto _ : state)
        benchmark::DoNotOptimize(pad::encodeRgbBitmap(image.image(), pad::BitmapResolution::OfImage));
}
BENCHMARK(BM_ValueImageEncode)->Unit(benchmark::kMicrosecond);

// The encode as it was, by Qt's image-writer plugin, for comparison.
void BM_ValueImageEncodeByQtWriter(benchmark::State& state)
{
    const workflow::ValueImage image("Jane Doe", 105, 13);
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "BMP");
        benchmark::DoNotOptimize(writer.write(image.image().convertToFormat(QImage::Format_RGB32)));
    }
}
BENCHMARK(BM_ValueImageEncodeByQtWriter)->Unit(benchmark::kMicrosecond);

// A scratch folder in the given one, with the name file of an earlier Begin in it.
struct FileBench {
    explicit FileBench(const QString& folder)
        : dir(benchfolders::scratchIn(folder))
        , file(fs::path(dir.path().toStdString()) / "Name.BMP")
        , bytes(nameImageBytes())
    {
        files::replaceFile(file, view());
    }
    std::string_view view() const { return {bytes.constData(), std::size_t(bytes.size())}; }

    QTemporaryDir dir;
    fs::path file;
    QByteArray bytes;
};

// The unnamed file made and dropped.
void unnamedFile(benchmark::State& state, const QString& folder)
{
    FileBench b(folder);
    for (auto _ : state)
        files::FileReplacement replacement(b.file);
}

// ... with the image written into it.
void unnamedFileWritten(benchmark::State& state, const QString& folder)
{
    FileBench b(folder);
    for (auto _ : state) {
        files::FileReplacement replacement(b.file);
        replacement.write(b.view());
    }
}

// ... and read back through the same descriptor.
void readBack(benchmark::State& state, const QString& folder)
{
    FileBench b(folder);
    for (auto _ : state) {
        files::FileReplacement replacement(b.file);
        replacement.write(b.view());
        benchmark::DoNotOptimize(replacement.readBack(std::size_t(b.bytes.size())));
    }
}

// ... and named, closed and put in place over the earlier file: all of the value image's file
// work, as Begin does it back to back, the earlier file never yet on the disk.
void putInPlace(benchmark::State& state, const QString& folder)
{
    FileBench b(folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(files::replaceFileAndReadBack(b.file, b.view(), std::size_t(b.bytes.size())));
}

// The same over an earlier file that the system has already written to the disk (as it has
// by the next customer's Begin): its blocks are freed by the replace. The write-out itself is
// not timed.
void putInPlaceOverFileOnDisk(benchmark::State& state, const QString& folder)
{
    FileBench b(folder);
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = ::open(b.file.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fdatasync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        state.ResumeTiming();
        if (!synced) {
            state.SkipWithError("cannot write the earlier file out");
            return;
        }
        benchmark::DoNotOptimize(files::replaceFileAndReadBack(b.file, b.view(), std::size_t(b.bytes.size())));
    }
}

// Begin's look for leftovers of killed runs, in a folder holding the three value images.
void leftoverScan(benchmark::State& state, const QString& folder)
{
    FileBench b(folder);
    for (const char* name : {"PNums.BMP", "Insurance.BMP"})
        files::replaceFile(b.file.parent_path() / name, b.view());
    constexpr std::array<std::string_view, 3> names{"PNums.BMP", "Name.BMP", "Insurance.BMP"};
    for (auto _ : state)
        files::removeStaleTemporaries(b.file.parent_path(), names, std::chrono::minutes(1));
}

using FolderBenchmark = void (*)(benchmark::State&, const QString&);

// Each row in the benchmark's folder and, but for the one about the disk, on the memory file
// system where there is one.
[[maybe_unused]] const bool registered = [] {
    struct Row {
        const char* name;
        FolderBenchmark run;
        bool onTmpfsToo;
    };
    const Row rows[] = {
        {"BM_ValueImageUnnamedFile", unnamedFile, true},
        {"BM_ValueImageUnnamedFileWritten", unnamedFileWritten, true},
        {"BM_ValueImageReadBack", readBack, true},
        {"BM_ValueImagePutInPlace", putInPlace, true},
        {"BM_ValueImagePutInPlaceOverFileOnDisk", putInPlaceOverFileOnDisk, false},
        {"BM_ValueImageLeftoverScan", leftoverScan, true},
    };
    const std::optional<QString> memory = benchfolders::memoryFolder();
    for (const Row& row : rows) {
        benchmark::RegisterBenchmark((std::string(row.name) + "/folder").c_str(), row.run,
                                     benchfolders::temporaryFolder())
            ->Unit(benchmark::kMicrosecond);
        if (memory && row.onTmpfsToo)
            benchmark::RegisterBenchmark((std::string(row.name) + "/tmpfs").c_str(), row.run, *memory)
                ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
