// The simulated pad's hot paths: a pen move that draws ink, with and without the synchronous
// repaint of the operator window's view or of the pad's own window, the SignatureData round trip TidyInk makes on every pen up, and the
// drawing calls of a screen change.
#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "sim/padview.h"
#include "sim/padwindow.h"
#include "sim/signaturedata.h"
#include "sim/simulatedpad.h"
#include "workflow/demoworkflow.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

struct QuietPlatform : workflow::Platform {
    void pause(int) override {}
    void endProgram() override {}
    std::filesystem::path valueImageFolder() const override { return std::filesystem::temp_directory_path(); }
};

struct StartedPad {
    pad::PictureTable pictures;
    std::int64_t now = 0;
    sim::SimulatedPad device{pictures, [this] { return now; }};
    pad::PadControl control{device};

    StartedPad()
    {
        QuietPlatform platform;
        workflow::DemoWorkflow demo(control, pictures, platform);
        demo.Load();
        control.PadActive(1);
    }
};

// Each move goes 20 pixels across the signature box and back, drawing a line each time.
void penMoves(benchmark::State& state, StartedPad& pad)
{
    pad.device.penDown({40, 190});
    std::int64_t moves = 0;
    for (auto _ : state) {
        pad.now += 5;
        const int step = int(moves % 250);
        pad.device.penMove({40 + step, moves % 2 ? 190 : 210});
        if (++moves % 100'000 == 0)
            pad.control.ClearInk();   // stay well below the ink limit
    }
    pad.device.penUp({40, 190});
    state.SetItemsProcessed(moves);
}

void BM_PenMoveDrawsInk(benchmark::State& state)
{
    StartedPad pad;
    penMoves(state, pad);
}
BENCHMARK(BM_PenMoveDrawsInk);

void BM_PenMoveDrawsInkAndRepaintsTheView(benchmark::State& state)
{
    StartedPad pad;
    sim::PadView view(pad.device);
    view.resize(640, 480);
    view.show();
    QApplication::processEvents();
    penMoves(state, pad);
}
BENCHMARK(BM_PenMoveDrawsInkAndRepaintsTheView);

// The customer's window at 4x: each changed display pixel is a crisp 4 x 4 block.
void BM_PenMoveDrawsInkAndRepaintsThePadWindow(benchmark::State& state)
{
    StartedPad pad;
    sim::PadWindow window(pad.device);
    window.resize(4 * 320, 4 * 240);
    window.show();
    QApplication::processEvents();
    if (window.view().scale() != 4.0) {
        state.SkipWithError("the pad window's view is not at 4x");
        return;
    }
    penMoves(state, pad);
}
BENCHMARK(BM_PenMoveDrawsInkAndRepaintsThePadWindow);

// Ink of n points in strokes of 100, as a signature would have.
std::string inkText(std::int64_t points)
{
    sim::Ink ink;
    for (std::int64_t i = 0; i < points; ++i) {
        if (i % 100 == 0)
            ink.strokeStarts.push_back(std::size_t(i));
        ink.points.push_back({std::int16_t(12 + i % 300), std::int16_t(180 + i % 50), std::uint16_t(i % 1001), std::uint32_t(i % 100 * 5)});
    }
    return sim::SignatureData::write(ink);
}

void BM_SignatureDataRoundTrip(benchmark::State& state)
{
    StartedPad pad;
    pad.control.SignatureData(inkText(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Moved back, as TidyInk does: the text is not copied on its way.
        std::string text = pad.control.SignatureData();
        bytes += 2 * text.size();
        pad.control.ClearInk();
        pad.control.SignatureData(std::move(text));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_SignatureDataRoundTrip)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

void BM_DrawBitmapWholeDisplay(benchmark::State& state)
{
    StartedPad pad;
    for (auto _ : state)
        pad.control.DrawBitmap(pad::PadControl::kVisibleDisplay, pad::PadControl::kBitmapCopy, pad::PadScreenLayout::kWholeDisplay,
                               pad::PictureTable::kBackgroundScreen);
}
BENCHMARK(BM_DrawBitmapWholeDisplay);

void BM_UpdateRegionFromStore(benchmark::State& state)
{
    StartedPad pad;
    for (auto _ : state)
        pad.control.UpdateRegion(pad::PadControl::kRegionFromStore, pad::PadScreenLayout::kWholeDisplay);
}
BENCHMARK(BM_UpdateRegionFromStore);

void BM_DrawTextSummaryLine(benchmark::State& state)
{
    StartedPad pad;
    pad.control.SetFont(11, 8, 0, "Arial");
    for (auto _ : state)
        pad.control.DrawText(pad::PadControl::kVisibleDisplay, pad::PadControl::kTextOpaque, 0, 80,
                             "Please see pharmacist for dosage instructions.");
}
BENCHMARK(BM_DrawTextSummaryLine);

// A line of words repeated to N bytes at most (no character cut), drawn from the display's left
// edge at the summary's font: all but its first fifty or so characters lie past the right edge.
void drawLongLine(benchmark::State& state, const std::string& words)
{
    StartedPad pad;
    pad.control.SetFont(11, 8, 0, "Arial");
    std::string text;
    while (text.size() + words.size() <= std::size_t(state.range(0)))
        text += words;
    for (auto _ : state)
        pad.control.DrawText(pad::PadControl::kVisibleDisplay, pad::PadControl::kTextOpaque, 0, 80, text);
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

void BM_DrawTextLongLine(benchmark::State& state)
{
    drawLongLine(state, "Please see pharmacist for dosage instructions. ");
}
BENCHMARK(BM_DrawTextLongLine)->Arg(100)->Arg(10'000)->Arg(3'000'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The same in Hebrew (two bytes a letter), a line laid out from its logical end.
void BM_DrawTextLongLineRightToLeft(benchmark::State& state)
{
    drawLongLine(state, "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd ");
}
BENCHMARK(BM_DrawTextLongLineRightToLeft)->Arg(3'000'000)->Unit(benchmark::kMillisecond);

} // namespace
