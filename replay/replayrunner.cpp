#include "replay/replayrunner.h"

#include "files/directfile.h"
#include "files/fileerror.h"
#include "files/filereplacement.h"
#include "pad/picturetable.h"
#include "pad/tracetext.h"
#include "pad/tracingtarget.h"
#include "sim/padview.h"
#include "sim/simulatedpad.h"
#include "window/frmvelnordemo.h"
#include "window/padassembly.h"

#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QImageWriter>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <variant>

namespace replay {

namespace {

constexpr int kPenSampleMs = 5;
// The trace goes out at every step and pause anyway; this bounds what one long step holds.
constexpr std::size_t kTraceBufferBytes = 64 * 1024;

// Encoded in memory first, so that every write to the disk is one of our own checked ones:
// Qt's save file reports success after a write that failed.
void writePng(const QImage& image, const std::filesystem::path& path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(image))
        throw std::runtime_error("cannot write frame " + pad::quoteText(path.string()) + ": " + writer.errorString().toStdString());
    try {
        files::replaceFile(path, std::string_view(png.constData(), std::size_t(png.size())));
    } catch (const files::FileError& error) {
        throw std::runtime_error("cannot write frame " + pad::quoteText(path.string()) + ": " + error.reason());
    }
}

std::string sha256(std::string_view text)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
    return hash.result().toHex().toStdString();
}

// The trace is a log: written straight to its path, so a device or a pipe works and what went
// out before a failure stays. Lines are written from inside the pad's calls and events, where
// nothing may throw, so a failed write goes to the failure handler, which ends the program.
// A crossing comes in pieces as it is formatted; the buffer stays at its bound, so a long ink
// text passes through it and is never held a second time.
class TraceFile : public pad::TraceStream {
public:
    using FailureHandler = std::function<void(const std::string& message)>;

    explicit TraceFile(const std::optional<std::string>& path)
    {
        if (!path)
            return;
        m_path = *path;
        try {
            m_file = std::make_unique<files::DirectFile>(m_path);
        } catch (const files::FileError& error) {
            throw std::runtime_error(message(error));
        }
    }
    void onFailure(FailureHandler handler) { m_onFailure = std::move(handler); }

    void line(std::string_view text)
    {
        write(text);
        endLine();
    }
    void write(std::string_view piece) override
    {
        if (!m_file || m_closed)
            return;
        if (m_buffer.size() + piece.size() > kTraceBufferBytes) {
            flush();
            if (!m_file)
                return;
            // A piece as big as the buffer goes out as it is.
            if (piece.size() >= kTraceBufferBytes) {
                if (const std::optional<std::string> failure = put(piece))
                    m_onFailure(*failure);
                return;
            }
        }
        m_buffer.append(piece);
    }
    void endLine() override { write("\n"); }
    void flush()
    {
        if (const std::optional<std::string> failure = drain())
            m_onFailure(*failure);
    }
    // What is still held, written out; the failure, if any, for a caller about to fail anyway.
    std::optional<std::string> drain()
    {
        if (!m_file || m_buffer.empty())
            return std::nullopt;
        const std::optional<std::string> failure = put(m_buffer);
        m_buffer.clear();
        return failure;
    }
    // The last of the trace, through to the file's close.
    void finish()
    {
        flush();
        if (!m_file)
            return;
        try {
            m_file->close();
        } catch (const files::FileError& error) {
            m_onFailure(*giveUp(error));
        }
    }
    // The program has ended: what the device still raises (the event 11 of the same pen-up)
    // would reach no program, so it is not written.
    void close() { m_closed = true; }

private:
    std::optional<std::string> put(std::string_view bytes)
    {
        try {
            m_file->write(bytes);
        } catch (const files::FileError& error) {
            return giveUp(error);
        }
        return std::nullopt;
    }
    std::string message(const files::FileError& error) const
    {
        return "cannot write trace " + pad::quoteText(m_path) + ": " + error.reason();
    }
    // Said once: after a failure nothing more is written, and the trace stays as far as it got.
    std::optional<std::string> giveUp(const files::FileError& error)
    {
        m_file.reset();
        m_buffer.clear();
        return message(error);
    }

    std::string m_path;
    std::unique_ptr<files::DirectFile> m_file;
    std::string m_buffer;
    bool m_closed = false;
    FailureHandler m_onFailure;
};

// Records pauses in the trace and, with frames, shows what the simulated pad displays during
// each one. Runs the message loop for a pump, until the program's end if that comes first.
class ReplayPlatform : public workflow::Platform {
public:
    ReplayPlatform(TraceFile& trace, const sim::SimulatedPad* device, const ReplayOptions& options)
        : m_trace(trace)
        , m_device(device)
        , m_options(options)
    {
    }

    void pause(int milliseconds) override
    {
        m_trace.line(pad::formatPause(milliseconds));
        m_trace.flush();
        if (m_options.framesDir) {
            ++m_pauses;
            writePng(m_device->display(), std::filesystem::path(*m_options.framesDir) / ("pause-" + std::to_string(m_pauses) + ".png"));
        }
        if (m_options.realTime)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    void endProgram() override
    {
        m_trace.line(pad::formatEnd());
        m_trace.close();
        ended = true;
        // What the pad still has queued (the pen-up after the OK) would reach no program.
        if (m_pumping)
            m_pumping->quit();
    }
    void pump(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        m_pumping = &loop;
        loop.exec();
        m_pumping = nullptr;
    }
    std::filesystem::path valueImageFolder() const override { return std::filesystem::current_path(); }

    bool ended = false;

private:
    TraceFile& m_trace;
    const sim::SimulatedPad* m_device;   // null on the registered control, which has no frames
    const ReplayOptions& m_options;
    int m_pauses = 0;
    QEventLoop* m_pumping = nullptr;
};

void typeInto(QComboBox* box, const std::optional<std::string>& value)
{
    if (value)
        box->setEditText(QString::fromUtf8(value->data(), qsizetype(value->size())));
}

window::PadChoice choiceFor(ReplayPad pad)
{
    return pad == ReplayPad::Simulated ? window::PadChoice::Simulated : window::PadChoice::Registered;
}

// Acts out one scenario line on the assembled program, one overload for each kind of action.
// Pen actions come only on a pad that takes them, snapshots only on the simulated pad
// (checkScenarioFor).
class LineActor {
public:
    using FailureHandler = std::function<void(const std::string& message)>;

    LineActor(window::PadAssembly& assembly, ReplayPlatform& platform, std::int64_t& now,
              const ReplayOptions& options, FailureHandler fail)
        : m_assembly(assembly)
        , m_platform(platform)
        , m_now(now)
        , m_options(options)
        , m_fail(std::move(fail))
    {
    }

    void operator()(const BeginAction& begin) const
    {
        window::frmVelnorDemo& window = m_assembly.window();
        typeInto(window.cboName(), begin.name);
        typeInto(window.cboNumber(), begin.number);
        typeInto(window.cboInsurance(), begin.insurance);
        window.cmdStart()->click();
    }
    void operator()(const TapAction& tap) const
    {
        pen(sim::PadView::PenPhase::Down, tap.at);
        pen(sim::PadView::PenPhase::Up, tap.at);
    }
    void operator()(const StrokeAction& stroke) const
    {
        pen(sim::PadView::PenPhase::Down, stroke.points.front());
        for (std::size_t i = 1; i + 1 < stroke.points.size(); ++i)
            pen(sim::PadView::PenPhase::Move, stroke.points[i]);
        pen(sim::PadView::PenPhase::Up, stroke.points.back());
    }
    void operator()(const SnapshotAction& snapshot) const
    {
        try {
            writePng(m_assembly.device()->display(), std::filesystem::path(*m_options.framesDir) / (snapshot.name + ".png"));
        } catch (const std::exception& failure) {
            m_fail(failure.what());
        }
    }
    void operator()(const PumpAction& pump) const { m_platform.pump(pump.milliseconds); }
    void operator()(const CloseAction&) const { m_assembly.window().close(); }

private:
    // The clock is the simulated pad's; the virtual pad's test clock steps by itself.
    void pen(sim::PadView::PenPhase phase, PenPoint at) const
    {
        m_now += kPenSampleMs;
        try {
            m_assembly.pen(phase, QPoint(at.x, at.y));
        } catch (const std::exception& failure) {
            m_fail(failure.what());
        }
    }

    window::PadAssembly& m_assembly;
    ReplayPlatform& m_platform;
    std::int64_t& m_now;
    const ReplayOptions& m_options;
    FailureHandler m_fail;
};

} // namespace

ReplayOutcome runScenario(const Scenario& scenario, const ReplayOptions& options)
{
    // On a control, snapshots are refused by line once the control is known (below).
    if (options.pad == ReplayPad::Simulated && scenario.hasSnapshots() && !options.framesDir)
        throw ScenarioError(0, "the scenario takes snapshots: give --frames DIR");

    std::optional<TraceFile> trace;
    // Ends the run at once, from wherever it is: nothing unwinds through the window or the pad.
    const auto fail = [&trace](const std::string& message) {
        const std::optional<std::string> traceFailure = trace ? trace->drain() : std::nullopt;
        std::fprintf(stderr, "pickup-replay: %s\n", message.c_str());
        if (traceFailure)
            std::fprintf(stderr, "pickup-replay: %s\n", traceFailure->c_str());
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    };

    // The pad before any output: a registered control that is missing or cannot be created
    // leaves no file behind.
    std::int64_t now = 0;
    window::PadAssembly assembly({.choice = choiceFor(options.pad), .progId = options.progId,
                                  .clock = [&now] { return now; }, .customerWindow = false, .onFailure = fail});
    // Which control it is, the assembly knows once it has created it: the virtual pad takes the pen.
    if (options.pad != ReplayPad::Simulated)
        checkScenarioFor(scenario, assembly.takesPen() ? ReplayPad::VirtualPad : ReplayPad::RegisteredControl);
    if (options.framesDir && !QDir().mkpath(QString::fromStdString(*options.framesDir)))
        throw std::runtime_error("cannot create the frames folder " + pad::quoteText(*options.framesDir));

    // The log before the trace: a file that is not a pickup log leaves no trace behind.
    std::optional<window::SignatureLog> pickupLog;
    if (options.pickupLogPath)
        pickupLog.emplace(std::filesystem::path(*options.pickupLogPath), assembly.source(), options.pickupLogStamp);

    trace.emplace(options.tracePath);
    pad::TextForm textForm{options.traceTextLimit, {}};
    if (options.traceTextLimit != pad::kWholeText)
        textForm.sha256 = sha256;
    // Without a trace the crossings go straight to the pad: formatting them for nothing would
    // cost a long signature's ink text twice at every pen-up.
    std::optional<pad::TracingTarget> line;
    if (options.tracePath)
        line.emplace(assembly.pad(), *trace, std::move(textForm));
    ReplayPlatform platform(*trace, assembly.device(), options);
    trace->onFailure(fail);
    try {
        assembly.assemble(line ? static_cast<pad::DispatchTarget&>(*line) : assembly.pad(), platform,
                          pickupLog ? pickupLog->keeper() : workflow::SignatureKeeper());
    } catch (const std::exception& failure) {
        fail(failure.what());
    }
    assembly.window().show();

    ReplayOutcome outcome;
    const LineActor act(assembly, platform, now, options, fail);
    for (const ScenarioLine& step : scenario.lines) {
        if (platform.ended)
            break;
        ++outcome.linesRun;
        std::visit(act, step.action);
        trace->flush();
    }
    outcome.programEnded = platform.ended;
    // Whatever the window sends as it goes is part of the trace, so the trace closes after it.
    assembly.destroyWindow();
    trace->finish();
    return outcome;
}

} // namespace replay
