// pickup-demo: the operator window, on the registered pad control or the simulated pad.
#include "pad/pixelfont.h"
#include "window/desktopplatform.h"
#include "window/displaycheck.h"
#include "window/pickupdemo.h"
#include "window/programversion.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    // Read before anything else, so it answers without a display.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("%s\n", window::versionLine("pickup-demo").c_str());
        return EXIT_SUCCESS;
    }
    if (const std::optional<std::string> why = window::missingDisplay()) {
        std::fprintf(stderr, "pickup-demo: %s\n", why->c_str());
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    pad::substituteMissingArial();
    try {
        window::PickupDemo demo;
        demo.show();
        return app.exec();
    } catch (const std::exception& failure) {
        window::reportFailureAndExit(failure.what());
    }
}
