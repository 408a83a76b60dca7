// pickup-replay SCENARIO [--trace FILE] [--trace-text-limit BYTES] [--frames DIR] [--real-time]
//               [--pad sim|com[:PROGID]] [--pickup-log FILE [--pickup-log-time TIME]
//               [--pickup-log-version VERSION]]
// Exit status: 0 for a run that went through (the program's own end included), 2 for a
// scenario or usage error, 1 when the program itself failed.
#include "pad/pixelfont.h"
#include "pad/tracetext.h"
#include "pad/wholenumber.h"
#include "replay/replayrunner.h"
#include "replay/scenario.h"
#include "sim/deviceprofile.h"
#include "window/padassembly.h"
#include "window/programversion.h"
#include "window/signaturelog.h"

#include <QApplication>
#include <QCommandLineParser>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace {

constexpr int kUsageError = 2;

void say(const QString& text, FILE* to)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// A path goes out as given, unless a control byte in it would reach the terminal.
std::string shown(const std::string& path)
{
    const bool plain = std::none_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    return plain ? path : pad::quoteText(path);
}

// The lines that a signed OK left unrun are no error, but worth a word: they were meant to run.
void noteLinesNotRun(const std::string& path, const replay::Scenario& scenario, const replay::ReplayOutcome& outcome)
{
    const std::size_t run = std::size_t(outcome.linesRun);
    if (!outcome.programEnded || run == 0 || run >= scenario.lines.size())
        return;
    const int endedAt = scenario.lines[run - 1].number;
    const int first = scenario.lines[run].number;
    const int last = scenario.lines.back().number;
    const std::string notRun = first == last ? "line " + std::to_string(first) + " was not run"
                                             : "lines " + std::to_string(first) + "-" + std::to_string(last) + " were not run";
    std::fprintf(stderr, "pickup-replay: %s: the program ended at line %d; %s\n", shown(path).c_str(), endedAt, notRun.c_str());
}

// No text that crosses to the pad is longer than the ink text at its most: a larger limit would
// say nothing.
constexpr std::uint64_t kLongestTextLimit = sim::DeviceProfile::kMaxSignatureTextBytes;

// A number of bytes in plain decimal digits, 1 .. kLongestTextLimit; nothing where it is not.
std::optional<std::size_t> textLimitFrom(const std::string& text)
{
    const std::optional<std::uint64_t> bytes = pad::wholeNumber<std::uint64_t>(text);
    if (!bytes || *bytes < 1 || *bytes > kLongestTextLimit)
        return std::nullopt;
    return std::size_t(*bytes);
}

// The whole command line, read at once: the scenario and how to act it out.
struct CommandLine {
    std::string scenarioPath;
    replay::ReplayOptions options;
};

// The command line has been answered already (help, version, or a usage error said): the
// program ends with this status.
struct Answered {
    int status;
};

// Read before Qt starts, since the platform depends on the pad asked for.
std::variant<CommandLine, Answered> readCommandLine(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Acts out a pickup from a scenario file on the operator window and the simulated pad,\n"
        "offscreen, and writes the trace of every call to the pad and the pad's screens.\n"
        "On Windows, --pad com acts it out on the registered pad control instead, hosted as in\n"
        "pickup-demo; its pen is the customer's, so the scenario pumps for the events it posts.\n"
        "On the virtual pad (--pad com:PickupDemo.SimulatedPad) the scenario's pen actions go to\n"
        "its pad window as the mouse would.\n"
        "With --pickup-log, a signed OK keeps its record in that signature log, as pickup-demo\n"
        "does; without it nothing is kept.\n"
        "Exit status: 0 when the run went through, 2 for a usage or scenario error, 1 when the\n"
        "program itself failed."));
    const QCommandLineOption trace(QStringLiteral("trace"), QStringLiteral("Write the trace to <file>."),
                                   QStringLiteral("file"));
    const QCommandLineOption textLimit(QStringLiteral("trace-text-limit"),
                                       QStringLiteral("Write texts longer than <bytes> in the trace by their size and\n"
                                                      "SHA-256 alone (default: every text whole)."),
                                       QStringLiteral("bytes"));
    const QCommandLineOption frames(QStringLiteral("frames"),
                                    QStringLiteral("Write snapshots and a frame at every pause into <dir>."),
                                    QStringLiteral("dir"));
    const QCommandLineOption realTime(QStringLiteral("real-time"), QStringLiteral("Sleep through the pauses."));
    const QCommandLineOption padOption(QStringLiteral("pad"),
                                       QStringLiteral("The pad: sim, the simulated one (the default); com, the\n"
                                                      "registered control \"%1\"; or com:PROGID, the control\n"
                                                      "registered as PROGID (both Windows only).")
                                           .arg(QLatin1String(window::PadAssembly::registeredControlName())),
                                       QStringLiteral("pad"), QStringLiteral("sim"));
    const QCommandLineOption pickupLog(QStringLiteral("pickup-log"),
                                       QStringLiteral("Keep a signed pickup in the signature log <file> (made with\n"
                                                      "its first record)."),
                                       QStringLiteral("file"));
    const QCommandLineOption pickupLogTime(QStringLiteral("pickup-log-time"),
                                           QStringLiteral("The record's time, ISO 8601 with its zone, for a repeatable\n"
                                                          "log (default: the time of the OK)."),
                                           QStringLiteral("time"));
    const QCommandLineOption pickupLogVersion(QStringLiteral("pickup-log-version"),
                                              QStringLiteral("The program version the record names (default: this\n"
                                                             "program's)."),
                                              QStringLiteral("version"));
    // Our own help and version options: Qt's would add --help-all, listing Qt's own options,
    // which are not this program's.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version."));
    parser.addOptions({trace, textLimit, frames, realTime, padOption, pickupLog, pickupLogTime, pickupLogVersion, help,
                       version});
    parser.addPositionalArgument(QStringLiteral("scenario"), QStringLiteral("The scenario file, one action a line."));

    // Qt takes its own options (-platform, -style, ...) out of the command line it is given, but
    // it is given none: the whole command line is ours, and Qt's options are unknown options here.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.isEmpty())
        arguments << QStringLiteral("pickup-replay");
    const auto usageError = [&](const QString& why) {
        say(QStringLiteral("pickup-replay: %1\n%2").arg(why, window::helpText(parser, arguments.front())), stderr);
        return Answered{kUsageError};
    };
    // parse(), not process(): a usage error is a scenario error (2), not Qt's exit 1.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        say(window::helpText(parser, arguments.front()), stdout);
        return Answered{EXIT_SUCCESS};
    }
    if (parser.isSet(version)) {
        say(QString::fromStdString(window::versionLine("pickup-replay") + "\n"), stdout);
        return Answered{EXIT_SUCCESS};
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no scenario given"));
    if (positional.size() > 1)
        return usageError(QStringLiteral("only one scenario"));

    const QString padName = parser.value(padOption);
    const QLatin1String namedControl("com:");
    const bool onTheControl = padName == QLatin1String("com") || padName.startsWith(namedControl);
    if (padName != QLatin1String("sim") && !onTheControl) {
        const QString quoted = QString::fromStdString(pad::quoteText(padName.toStdString()));
        return usageError(QStringLiteral("--pad is sim, com or com:PROGID, not %1").arg(quoted));
    }
    const QString progId = padName.mid(namedControl.size());
    if (padName.startsWith(namedControl) && progId.isEmpty())
        return usageError(QStringLiteral("--pad com: needs the ProgID of a registered pad control after the colon"));
    if (onTheControl && !window::PadAssembly::registeredControlsExist())
        return usageError(QStringLiteral("--pad com drives a registered pad control, which only Windows has"));
    if (onTheControl && parser.isSet(frames))
        return usageError(QStringLiteral("--frames shows the simulated pad's display; a real pad's cannot be read back"));

    std::size_t traceTextLimit = pad::kWholeText;
    if (parser.isSet(textLimit)) {
        const std::optional<std::size_t> limit = textLimitFrom(parser.value(textLimit).toStdString());
        if (!limit) {
            const QString quoted = QString::fromStdString(pad::quoteText(parser.value(textLimit).toStdString()));
            return usageError(QStringLiteral("--trace-text-limit is a number of bytes from 1 to %1, not %2")
                                  .arg(kLongestTextLimit)
                                  .arg(quoted));
        }
        traceTextLimit = *limit;
    }

    for (const QCommandLineOption* stamp : {&pickupLogTime, &pickupLogVersion}) {
        if (parser.isSet(*stamp) && !parser.isSet(pickupLog))
            return usageError(QStringLiteral("--%1 stamps the record of --pickup-log, which is not given").arg(stamp->names().front()));
    }
    if (parser.isSet(pickupLog) && !window::SignatureLog::available())
        return usageError(QStringLiteral("--pickup-log: %1").arg(QLatin1String(window::SignatureLog::kNotAvailable)));
    if (parser.isSet(pickupLog) && parser.value(pickupLog).isEmpty())
        return usageError(QStringLiteral("--pickup-log needs the file to keep the signed pickups in"));
    window::RecordStamp stamp;
    if (parser.isSet(pickupLogTime)) {
        stamp.timeUtc = window::recordTimeFrom(parser.value(pickupLogTime).toStdString());
        if (!stamp.timeUtc) {
            const QString quoted = QString::fromStdString(pad::quoteText(parser.value(pickupLogTime).toStdString()));
            return usageError(QStringLiteral("--pickup-log-time is an ISO 8601 time with its zone, such as "
                                             "2027-01-04T07:55:12.345Z, not %1")
                                  .arg(quoted));
        }
    }
    if (parser.isSet(pickupLogVersion)) {
        if (parser.value(pickupLogVersion).isEmpty())
            return usageError(QStringLiteral("--pickup-log-version needs the version to name"));
        stamp.programVersion = parser.value(pickupLogVersion).toStdString();
    }

    CommandLine read;
    read.scenarioPath = positional.front().toLocal8Bit().toStdString();
    read.options.pad = onTheControl ? replay::ReplayPad::RegisteredControl : replay::ReplayPad::Simulated;
    if (onTheControl)
        read.options.progId = progId.toStdString();
    if (parser.isSet(trace))
        read.options.tracePath = parser.value(trace).toLocal8Bit().toStdString();
    if (parser.isSet(frames))
        read.options.framesDir = parser.value(frames).toLocal8Bit().toStdString();
    read.options.realTime = parser.isSet(realTime);
    read.options.traceTextLimit = traceTextLimit;
    if (parser.isSet(pickupLog))
        read.options.pickupLogPath = parser.value(pickupLog).toLocal8Bit().toStdString();
    read.options.pickupLogStamp = std::move(stamp);
    return read;
}

} // namespace

int main(int argc, char** argv)
{
    const std::variant<CommandLine, Answered> read = readCommandLine(argc, argv);
    if (const auto* answered = std::get_if<Answered>(&read))
        return answered->status;
    const auto& [scenarioPath, options] = std::get<CommandLine>(read);

    // Offscreen on the simulated pad: an inherited platform (a display that is not there, a
    // plugin that is not installed) would abort the run, and one without fonts would change
    // every frame. The registered control is hosted in a native window, which only the windows
    // platform makes (under Wine's null driver too: windows exist, nothing is drawn).
    const bool control = options.pad == replay::ReplayPad::RegisteredControl;
    qputenv("QT_QPA_PLATFORM", control ? "windows" : "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    pad::substituteMissingArial();
    QApplication::setApplicationName(QStringLiteral("pickup-replay"));

    try {
        const replay::Scenario scenario = replay::loadScenario(scenarioPath);
        noteLinesNotRun(scenarioPath, scenario, replay::runScenario(scenario, options));
    } catch (const replay::ScenarioError& error) {
        std::fprintf(stderr, "pickup-replay: %s: %s\n", shown(scenarioPath).c_str(), error.what());
        return kUsageError;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pickup-replay: %s\n", failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
