// pickup-replay SCENARIO [--trace FILE] [--frames DIR] [--real-time]
// Exit status: 0 for a run that went through (the program's own end included), 2 for a
// scenario or usage error, 1 when the program itself failed.
#include "replay/replayrunner.h"
#include "replay/scenario.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr int kUsageError = 2;

void say(const QString& text, FILE* to)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

int usageError(const QCommandLineParser& parser, const QString& why)
{
    say(QStringLiteral("pickup-replay: %1\n%2").arg(why, parser.helpText()), stderr);
    return kUsageError;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pickup-replay"));
    QApplication::setApplicationVersion(QStringLiteral(PICKUP_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Acts out a pickup from a scenario file on the operator window and the simulated pad,\n"
        "offscreen, and writes the trace of every call to the pad and the pad's screens.\n"
        "Exit status: 0 when the run went through, 2 for a usage or scenario error, 1 when the\n"
        "program itself failed."));
    const QCommandLineOption trace(QStringLiteral("trace"), QStringLiteral("Write the trace to <file>."),
                                   QStringLiteral("file"));
    const QCommandLineOption frames(QStringLiteral("frames"),
                                    QStringLiteral("Write snapshots and a frame at every pause into <dir>."),
                                    QStringLiteral("dir"));
    const QCommandLineOption realTime(QStringLiteral("real-time"), QStringLiteral("Sleep through the pauses."));
    // Our own help and version options: Qt's would add --help-all, listing Qt's own options,
    // which are not this program's.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version."));
    parser.addOptions({trace, frames, realTime, help, version});
    parser.addPositionalArgument(QStringLiteral("scenario"), QStringLiteral("The scenario file, one action a line."));

    // parse(), not process(): a usage error is a scenario error (2), not Qt's exit 1.
    if (!parser.parse(QApplication::arguments()))
        return usageError(parser, parser.errorText());
    if (parser.isSet(help)) {
        say(parser.helpText(), stdout);
        return EXIT_SUCCESS;
    }
    if (parser.isSet(version)) {
        say(QStringLiteral("pickup-replay %1\n").arg(QApplication::applicationVersion()), stdout);
        return EXIT_SUCCESS;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(parser, QStringLiteral("no scenario given"));
    if (positional.size() > 1)
        return usageError(parser, QStringLiteral("only one scenario"));

    const std::string scenarioPath = positional.front().toLocal8Bit().toStdString();
    replay::ReplayOptions options;
    if (parser.isSet(trace))
        options.tracePath = parser.value(trace).toLocal8Bit().toStdString();
    if (parser.isSet(frames))
        options.framesDir = parser.value(frames).toLocal8Bit().toStdString();
    options.realTime = parser.isSet(realTime);

    try {
        const replay::Scenario scenario = replay::loadScenario(scenarioPath);
        replay::runScenario(scenario, options);
    } catch (const replay::ScenarioError& error) {
        std::fprintf(stderr, "pickup-replay: %s: %s\n", scenarioPath.c_str(), error.what());
        return kUsageError;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pickup-replay: %s\n", failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
