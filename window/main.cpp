// pickup-demo [--pad PROGID] [--pickup-log FILE | --no-pickup-log]: the operator window, on the
// registered pad control or the simulated pad; with --pad (Windows), on the control registered
// as PROGID alone. Each signed pickup is kept in pickups.sqlite in the working folder, or in
// FILE, or nowhere.
#include "pad/pixelfont.h"
#include "window/desktopplatform.h"
#include "window/displaycheck.h"
#include "window/padassembly.h"
#include "window/pickupdemo.h"
#include "window/programversion.h"
#include "window/signaturelog.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

int refuse(const std::string& why)
{
    std::fprintf(stderr, "pickup-demo: %s\n", why.c_str());
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    // Read before anything else, so it answers without a display.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("%s\n", window::versionLine("pickup-demo").c_str());
        return EXIT_SUCCESS;
    }
    // --pad and the log's options are ours; whatever else is given stays Qt's, as it always was.
    std::optional<std::string> padProgId;
    std::optional<std::string> pickupLog;
    bool noPickupLog = false;
    std::vector<char*> qtArguments{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--no-pickup-log") {
            noPickupLog = true;
            continue;
        }
        if (argument != "--pad" && argument != "--pickup-log") {
            qtArguments.push_back(argv[i]);
            continue;
        }
        const bool pad = argument == "--pad";
        std::optional<std::string>& value = pad ? padProgId : pickupLog;
        if (value)
            return refuse(std::string(argument) + " is given once");
        if (i + 1 == argc || *argv[i + 1] == '\0')
            return refuse(pad ? "--pad needs the ProgID of a registered pad control"
                              : "--pickup-log needs the file to keep the signed pickups in");
        value = argv[++i];
    }
    if (padProgId && !window::PadAssembly::registeredControlsExist())
        return refuse("--pad names a registered pad control, which only Windows has; here the program runs on the simulated pad");
    if (pickupLog && noPickupLog)
        return refuse("--pickup-log names the log and --no-pickup-log keeps none: give one of them");
    if ((pickupLog || noPickupLog) && !window::SignatureLog::available())
        return refuse(std::string(pickupLog ? "--pickup-log" : "--no-pickup-log") + ": "
                      + window::SignatureLog::kNotAvailable);
    if (const std::optional<std::string> why = window::missingDisplay()) {
        std::fprintf(stderr, "pickup-demo: %s\n", why->c_str());
        return EXIT_FAILURE;
    }
    int qtArgc = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication app(qtArgc, qtArguments.data());
    pad::substituteMissingArial();
    try {
        window::PickupDemo::Options options{.padProgId = padProgId, .pickupLog = std::nullopt};
        if (pickupLog)
            options.pickupLog = std::filesystem::path(*pickupLog);
        else if (!noPickupLog && window::SignatureLog::available())
            options.pickupLog = window::DesktopPlatform().valueImageFolder() / window::SignatureLog::kDefaultFileName;
        window::PickupDemo demo(options);
        demo.show();
        return app.exec();
    } catch (const std::exception& failure) {
        window::reportFailureAndExit(failure.what());
    }
}
