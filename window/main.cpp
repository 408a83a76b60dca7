// pickup-demo [--pad PROGID]: the operator window, on the registered pad control or the
// simulated pad; with --pad (Windows), on the control registered as PROGID alone.
#include "pad/pixelfont.h"
#include "window/desktopplatform.h"
#include "window/displaycheck.h"
#include "window/padassembly.h"
#include "window/pickupdemo.h"
#include "window/programversion.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

int refuse(const char* why)
{
    std::fprintf(stderr, "pickup-demo: %s\n", why);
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
    // --pad is ours; whatever else is given stays Qt's, as it always was.
    std::optional<std::string> padProgId;
    std::vector<char*> qtArguments{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--pad") {
            qtArguments.push_back(argv[i]);
            continue;
        }
        if (padProgId)
            return refuse("--pad is given once");
        if (i + 1 == argc || *argv[i + 1] == '\0')
            return refuse("--pad needs the ProgID of a registered pad control");
        padProgId = argv[++i];
    }
    if (padProgId && !window::PadAssembly::registeredControlsExist())
        return refuse("--pad names a registered pad control, which only Windows has; here the program runs on the simulated pad");
    if (const std::optional<std::string> why = window::missingDisplay()) {
        std::fprintf(stderr, "pickup-demo: %s\n", why->c_str());
        return EXIT_FAILURE;
    }
    int qtArgc = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication app(qtArgc, qtArguments.data());
    pad::substituteMissingArial();
    try {
        window::PickupDemo demo(padProgId);
        demo.show();
        return app.exec();
    } catch (const std::exception& failure) {
        window::reportFailureAndExit(failure.what());
    }
}
