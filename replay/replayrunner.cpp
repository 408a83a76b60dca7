#include "replay/replayrunner.h"

#include "pad/picturetable.h"
#include "pad/tracingtarget.h"
#include "sim/padview.h"
#include "sim/simulatedpad.h"
#include "window/frmvelnordemo.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSaveFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace replay {

namespace {

constexpr int kPenSampleMs = 5;

void writePng(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        throw std::runtime_error("cannot write frame \"" + path.toStdString() + "\": " + file.errorString().toStdString());
}

class TraceFile {
public:
    explicit TraceFile(const std::optional<std::string>& path)
    {
        if (!path)
            return;
        m_out.open(*path, std::ios::binary | std::ios::trunc);
        if (!m_out)
            throw std::runtime_error("cannot write trace \"" + *path + "\"");
    }
    void line(std::string_view text)
    {
        if (m_out.is_open() && !m_closed) {
            m_out.write(text.data(), std::streamsize(text.size()));
            m_out.put('\n');
        }
    }
    void flush()
    {
        if (m_out.is_open())
            m_out.flush();
    }
    // The program has ended: what the device still raises (the event 11 of the same pen-up)
    // would reach no program, so it is not written.
    void close() { m_closed = true; }

private:
    std::ofstream m_out;
    bool m_closed = false;
};

// Records pauses in the trace and, with frames, shows what the pad displays during each one.
class ReplayPlatform : public workflow::Platform {
public:
    ReplayPlatform(TraceFile& trace, const sim::SimulatedPad& device, const ReplayOptions& options)
        : m_trace(trace)
        , m_device(device)
        , m_options(options)
    {
    }

    void pause(int milliseconds) override
    {
        m_trace.line("pause " + std::to_string(milliseconds));
        if (m_options.framesDir) {
            ++m_pauses;
            writePng(m_device.display(),
                     QDir(QString::fromStdString(*m_options.framesDir)).filePath(QStringLiteral("pause-%1.png").arg(m_pauses)));
        }
        if (m_options.realTime)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    void endProgram() override
    {
        m_trace.line("end");
        m_trace.close();
        ended = true;
    }
    std::filesystem::path valueImageFolder() const override { return std::filesystem::current_path(); }

    bool ended = false;

private:
    TraceFile& m_trace;
    const sim::SimulatedPad& m_device;
    const ReplayOptions& m_options;
    int m_pauses = 0;
};

void typeInto(QComboBox* box, const std::optional<std::string>& value)
{
    if (value)
        box->setEditText(QString::fromUtf8(value->data(), qsizetype(value->size())));
}

} // namespace

ReplayOutcome runScenario(const Scenario& scenario, const ReplayOptions& options)
{
    if (scenario.hasSnapshots() && !options.framesDir)
        throw ScenarioError(0, "the scenario takes snapshots: give --frames DIR");
    if (options.framesDir && !QDir().mkpath(QString::fromStdString(*options.framesDir)))
        throw std::runtime_error("cannot create the frames folder \"" + *options.framesDir + "\"");

    TraceFile trace(options.tracePath);
    pad::PictureTable pictures;
    std::int64_t now = 0;
    sim::SimulatedPad device(pictures, [&now] { return now; });
    pad::TracingTarget line(device, [&trace](std::string_view text) { trace.line(text); });
    ReplayPlatform platform(trace, device, options);
    const auto fail = [&trace](const std::string& message) {
        trace.flush();
        std::fprintf(stderr, "pickup-replay: %s\n", message.c_str());
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    };

    ReplayOutcome outcome;
    // Assembled as pickup-demo is: the simulated pad's view stands as Penvox1.
    auto* view = new sim::PadView(device);
    std::optional<frmVelnorDemo> window;
    try {
        window.emplace(line, view, pictures, platform, fail);
    } catch (const std::exception& failure) {
        fail(failure.what());
    }
    window->show();

    const auto pen = [&](sim::PadView::PenPhase phase, PenPoint at) {
        now += kPenSampleMs;
        view->pen(phase, QPoint(at.x, at.y));
    };

    for (const ScenarioLine& step : scenario.lines) {
        if (platform.ended)
            break;
        ++outcome.linesRun;
        if (const auto* begin = std::get_if<BeginAction>(&step.action)) {
            typeInto(window->cboName, begin->name);
            typeInto(window->cboNumber, begin->number);
            typeInto(window->cboInsurance, begin->insurance);
            window->cmdStart->click();
        } else if (const auto* tap = std::get_if<TapAction>(&step.action)) {
            pen(sim::PadView::PenPhase::Down, tap->at);
            pen(sim::PadView::PenPhase::Up, tap->at);
        } else if (const auto* stroke = std::get_if<StrokeAction>(&step.action)) {
            pen(sim::PadView::PenPhase::Down, stroke->points.front());
            for (std::size_t i = 1; i + 1 < stroke->points.size(); ++i)
                pen(sim::PadView::PenPhase::Move, stroke->points[i]);
            pen(sim::PadView::PenPhase::Up, stroke->points.back());
        } else if (const auto* snapshot = std::get_if<SnapshotAction>(&step.action)) {
            writePng(device.display(),
                     QDir(QString::fromStdString(*options.framesDir)).filePath(QString::fromStdString(snapshot->name) + ".png"));
        } else if (std::holds_alternative<CloseAction>(step.action)) {
            window->close();
        }
    }
    outcome.programEnded = platform.ended;
    trace.flush();
    return outcome;
}

} // namespace replay
