// pickup-replay SCENARIO [--trace FILE] [--frames DIR] [--real-time]
// Exit status: 0 for a run that went through (the program's own end included), 2 for a
// scenario or usage error, 1 when the program itself failed.
#include "replay/replayrunner.h"
#include "replay/scenario.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr int kUsageError = 2;

int usage(const char* why)
{
    std::fprintf(stderr, "pickup-replay: %s\nusage: pickup-replay SCENARIO [--trace FILE] [--frames DIR] [--real-time]\n", why);
    return kUsageError;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scenarioPath;
    replay::ReplayOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--trace" || arg == "--frames") {
            if (i + 1 >= argc)
                return usage((arg + " needs a value").c_str());
            (arg == "--trace" ? options.tracePath : options.framesDir) = argv[++i];
        } else if (arg == "--real-time") {
            options.realTime = true;
        } else if (arg.starts_with("--")) {
            return usage(("unknown option " + arg).c_str());
        } else if (scenarioPath.empty()) {
            scenarioPath = arg;
        } else {
            return usage("only one scenario");
        }
    }
    if (scenarioPath.empty())
        return usage("no scenario given");

    replay::Scenario scenario;
    try {
        scenario = replay::loadScenario(scenarioPath);
    } catch (const replay::ScenarioError& error) {
        std::fprintf(stderr, "pickup-replay: %s: %s\n", scenarioPath.c_str(), error.what());
        return kUsageError;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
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
