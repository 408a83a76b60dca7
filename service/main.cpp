// pickup-padservice [--pad simulated|PROGID] [--port N] [--allow-origin ORIGIN]... [--allow-no-origin]
//                   [--trace FILE [--trace-text-limit BYTES]] [--no-pad-window] [--pen-stdin]
// The pad for web pages on this machine: a WebSocket on loopback (docs/pad-service.md).
// Exit status: 2 for a usage or settings error, 1 when the service cannot start or fails.
#include "pad/pixelfont.h"
#include "pad/tracetext.h"
#include "pad/tracingtarget.h"
#include "pad/wholenumber.h"
#include "service/origins.h"
#include "service/padhost.h"
#include "service/padsession.h"
#include "service/server.h"
#include "service/servicedisplay.h"
#include "service/servicefolders.h"
#include "service/servicekey.h"
#include "service/servicestop.h"
#include "service/servicetrace.h"
#include "sim/deviceprofile.h"
#include "window/programversion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <semaphore>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

constexpr int kUsageError = 2;
// Each played pen sample advances the simulated pad's clock as pickup-replay's does (a 200 Hz pad).
constexpr std::int64_t kPenSampleMs = 5;

void say(const std::string& text, FILE* to)
{
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

[[noreturn]] void fail(const std::string& message)
{
    say("pickup-padservice: " + message + "\n", stderr);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

struct CommandLine {
    std::string progId;   // empty: the simulated pad
    std::uint16_t port = 47290;
    std::vector<std::string> origins;
    bool allowNoOrigin = false;
    std::optional<std::string> tracePath;
    std::size_t traceTextLimit = pad::kWholeText;
    bool padWindow = true;
    bool penStdin = false;
};

struct Answered {
    int status;
};

std::string quoted(const QString& text)
{
    return pad::quoteText(text.toStdString());
}

std::variant<CommandLine, Answered> readCommandLine(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The signature pad for web pages on this machine: a WebSocket at ws://127.0.0.1:PORT/pad\n"
        "(and [::1]) that pages of the allowed origins drive, one page at a time, with the\n"
        "service's own web client and console at http://127.0.0.1:PORT/. Loopback alone.\n"
        "Exit status: 2 for a usage or settings error, 1 when the service cannot start or fails."));
    const QCommandLineOption padOption(QStringLiteral("pad"),
                                       QStringLiteral("The pad: simulated (the default), or the ProgID of a "
                                                      "registered pad control (Windows only)."),
                                       QStringLiteral("pad"), QStringLiteral("simulated"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("The port on 127.0.0.1 and ::1 (default 47290; 0, a free one)."),
                                        QStringLiteral("port"), QStringLiteral("47290"));
    const QCommandLineOption allowOrigin(QStringLiteral("allow-origin"),
                                         QStringLiteral("Let pages of <origin> (scheme://host[:port]) use the pad; repeatable."),
                                         QStringLiteral("origin"));
    const QCommandLineOption allowNoOrigin(QStringLiteral("allow-no-origin"),
                                           QStringLiteral("Let a client that sends no Origin (no browser) use the pad."));
    const QCommandLineOption trace(QStringLiteral("trace"), QStringLiteral("Write the trace to <file>."),
                                   QStringLiteral("file"));
    const QCommandLineOption textLimit(QStringLiteral("trace-text-limit"),
                                       QStringLiteral("Write texts longer than <bytes> in the trace by their size "
                                                      "and SHA-256 alone (default: every text whole)."),
                                       QStringLiteral("bytes"));
    const QCommandLineOption noPadWindow(QStringLiteral("no-pad-window"),
                                         QStringLiteral("Show no window for the simulated pad."));
    const QCommandLineOption penStdin(QStringLiteral("pen-stdin"),
                                      QStringLiteral("Play the pen from standard input, a line each: down X Y, "
                                                     "move X Y, up X Y (display pixels); says \"pen: ok N\" "
                                                     "after line N."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version."));
    parser.addOptions({padOption, portOption, allowOrigin, allowNoOrigin, trace, textLimit, noPadWindow, penStdin, help,
                       version});

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.isEmpty())
        arguments << QStringLiteral("pickup-padservice");
    const auto usageError = [&](const std::string& why) {
        say("pickup-padservice: " + why + "\n" + window::helpText(parser, arguments.front()).toStdString(), stderr);
        return Answered{kUsageError};
    };
    if (!parser.parse(arguments))
        return usageError(parser.errorText().toStdString());
    if (parser.isSet(help)) {
        say(window::helpText(parser, arguments.front()).toStdString(), stdout);
        return Answered{EXIT_SUCCESS};
    }
    if (parser.isSet(version)) {
        say(window::versionLine("pickup-padservice") + "\n", stdout);
        return Answered{EXIT_SUCCESS};
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError("no arguments besides the options, not " + quoted(parser.positionalArguments().front()));

    CommandLine read;
    const QString padName = parser.value(padOption);
    if (padName.isEmpty())
        return usageError("--pad is simulated or the ProgID of a registered pad control");
    if (padName != QLatin1String("simulated"))
        read.progId = padName.toStdString();
    const std::optional<std::uint16_t> port = pad::wholeNumber<std::uint16_t>(parser.value(portOption).toStdString());
    if (!port)
        return usageError("--port is a number from 0 to 65535, not " + quoted(parser.value(portOption)));
    read.port = *port;
    for (const QString& given : parser.values(allowOrigin)) {
        std::string why;
        const std::optional<std::string> origin = padservice::browserOrigin(given.toStdString(), &why);
        if (!origin)
            return usageError("--allow-origin " + quoted(given) + " " + why);
        read.origins.push_back(*origin);
    }
    read.allowNoOrigin = parser.isSet(allowNoOrigin);
    if (parser.isSet(trace)) {
        if (parser.value(trace).isEmpty())
            return usageError("--trace needs the file to write the trace to");
        read.tracePath = parser.value(trace).toLocal8Bit().toStdString();
    }
    if (parser.isSet(textLimit)) {
        constexpr std::uint64_t longest = sim::DeviceProfile::kMaxSignatureTextBytes;
        const std::optional<std::uint64_t> bytes = pad::wholeNumber<std::uint64_t>(parser.value(textLimit).toStdString());
        if (!bytes || *bytes < 1 || *bytes > longest)
            return usageError("--trace-text-limit is a number of bytes from 1 to " + std::to_string(longest) + ", not "
                              + quoted(parser.value(textLimit)));
        read.traceTextLimit = std::size_t(*bytes);
    }
    read.padWindow = !parser.isSet(noPadWindow);
    read.penStdin = parser.isSet(penStdin);
    return read;
}

std::string sha256(std::string_view text)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
    return hash.result().toHex().toStdString();
}

constexpr std::ptrdiff_t kPenLinesWaiting = 64;
constexpr std::size_t kLongestPenLine = 64;

// The next line of --pen-stdin into text, cut at kLongestPenLine bytes (tooLong says so, and the
// rest of it is read and dropped); false at the end of the input.
bool readPenLine(std::istream& in, std::string& text, bool& tooLong)
{
    text.clear();
    tooLong = false;
    char c;
    bool any = false;
    while (in.get(c)) {
        any = true;
        if (c == '\n')
            return true;
        if (text.size() < kLongestPenLine)
            text += c;
        else
            tooLong = true;
    }
    return any;
}

// One line of --pen-stdin: the phase and the display pixel; nothing where it is none (why says).
std::optional<std::pair<padservice::PadHost::PenPhase, QPoint>> penLine(const std::string& line, std::string& why)
{
    std::istringstream words(line);
    std::string phase;
    std::string x;
    std::string y;
    std::string more;
    words >> phase >> x >> y >> more;
    using Phase = padservice::PadHost::PenPhase;
    std::optional<Phase> read;
    if (phase == "down")
        read = Phase::Down;
    else if (phase == "move")
        read = Phase::Move;
    else if (phase == "up")
        read = Phase::Up;
    const std::optional<int> column = pad::wholeNumber<int>(x);
    const std::optional<int> row = pad::wholeNumber<int>(y);
    if (!read || !more.empty() || !column || !row) {
        why = "a pen line is down X Y, move X Y or up X Y, not " + pad::quoteText(line);
        return std::nullopt;
    }
    if (*column < 0 || *column >= sim::DeviceProfile::kWidth || *row < 0 || *row >= sim::DeviceProfile::kHeight) {
        why = "the pen's pixel lies off the display (0..319, 0..239): " + pad::quoteText(line);
        return std::nullopt;
    }
    return std::pair{*read, QPoint(*column, *row)};
}

} // namespace

int main(int argc, char** argv)
{
    const std::variant<CommandLine, Answered> read = readCommandLine(argc, argv);
    if (const auto* answered = std::get_if<Answered>(&read))
        return answered->status;
    const CommandLine& options = std::get<CommandLine>(read);

    std::vector<std::string> origins = options.origins;
    try {
        const std::vector<std::string> settled = padservice::readSettings(padservice::settingsFile());
        origins.insert(origins.end(), settled.begin(), settled.end());
    } catch (const std::exception& error) {
        say(std::string("pickup-padservice: ") + error.what() + "\n", stderr);
        return kUsageError;
    }

    // The simulated pad's window where there is a display to show it on; without it, nothing
    // needs one. A control is hosted in a native window.
    const bool simulated = options.progId.empty();
    const bool padWindow = simulated && options.padWindow && padservice::displayExists();
    if (simulated && !padWindow)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    pad::substituteMissingArial();
    QApplication::setApplicationName(QStringLiteral("pickup-padservice"));
    // The pad's window is the device's: closing it does not end the service.
    QApplication::setQuitOnLastWindowClosed(false);

    int status = EXIT_SUCCESS;
    try {
        std::int64_t now = 0;
        padservice::PadChoice choice{options.progId, padWindow, {}};
        if (options.penStdin)
            choice.clock = [&now] { return now; };
        const std::unique_ptr<padservice::PadHost> host = padservice::openPad(choice, fail);

        std::optional<padservice::ServiceTrace> trace;
        std::optional<pad::TracingTarget> tracing;
        if (options.tracePath) {
            trace.emplace(*options.tracePath, fail);
            pad::TextForm form{options.traceTextLimit, {}};
            if (options.traceTextLimit != pad::kWholeText)
                form.sha256 = sha256;
            // An event's line is the broker's: it stands where the page is handed the event.
            tracing.emplace(host->target(), *trace, std::move(form), pad::EventLines::LeftToReceiver);
        }
        pad::DispatchTarget& line = tracing ? static_cast<pad::DispatchTarget&>(*tracing) : host->target();
        const padservice::Limits limits;
        std::optional<padservice::PadBroker> broker;
        broker.emplace(*host, line, limits, padservice::HelloFacts{window::programVersion(), host->kind(), host->progId()},
                       [&trace](const std::string& note) {
                           if (trace)
                               trace->line(note);
                       });

        padservice::ServerSetup setup;
        setup.port = options.port;
        setup.limits = limits;
        setup.allowedOrigins = origins;
        setup.allowNoOrigin = options.allowNoOrigin;
        const std::string key = padservice::makeServiceKey();
        setup.key = key;
        setup.log = [](const std::string& logged) { say("pickup-padservice: " + logged + "\n", stderr); };
        std::optional<padservice::Server> server;
        server.emplace(std::move(setup), padservice::brokerPages(*broker));
        server->listen();
        const padservice::StartFiles files = padservice::writeStartFiles(padservice::startFolder(), key, server->port());
        say("pickup-padservice: listening on http://127.0.0.1:" + std::to_string(server->port())
                + "/ (start page: " + files.startPage.string() + ")\n",
            stdout);

        if (options.penStdin) {
            // A thread of its own waits on the input; each line is played on the pad's thread. At
            // most kPenLinesWaiting wait there, so input written all at once is read as it is
            // played instead of piling up, and a line is at most kLongestPenLine bytes.
            std::thread([&app, &host, &now, &server] {
                auto room = std::make_shared<std::counting_semaphore<kPenLinesWaiting>>(kPenLinesWaiting);
                std::string text;
                bool tooLong = false;
                int number = 0;
                while (readPenLine(std::cin, text, tooLong)) {
                    ++number;
                    room->acquire();
                    QMetaObject::invokeMethod(&app, [text, tooLong, number, room, &host, &now, &server] {
                        std::string why = "a line is at most " + std::to_string(kLongestPenLine) + " bytes";
                        const auto sample = tooLong ? std::nullopt : penLine(text, why);
                        room->release();
                        try {
                            if (!sample)
                                throw std::runtime_error(why);
                            now += kPenSampleMs;
                            host->pen(sample->first, sample->second);
                            server->flush();
                            say("pen: ok " + std::to_string(number) + "\n", stdout);
                        } catch (const std::exception& failure) {
                            say("pen: error " + std::to_string(number) + ": " + failure.what() + "\n", stdout);
                        }
                    }, Qt::QueuedConnection);
                }
            }).detach();
        }
        padservice::quitOnStop(app);
        status = app.exec();
        // Gone with the service: a key that opens nothing any more.
        padservice::removeStartFiles(files, key);
        // Each page closed and the pad handed back, into the trace, which is then closed whole.
        server.reset();
        broker.reset();
        if (trace)
            trace->finish();
    } catch (const std::exception& failure) {
        say(std::string("pickup-padservice: ") + failure.what() + "\n", stderr);
        status = EXIT_FAILURE;
    }
    // The pen's reader may still be waiting on standard input: nothing is left to run after this.
    std::fflush(nullptr);
    std::_Exit(status);
}
