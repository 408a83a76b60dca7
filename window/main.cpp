// pickup-demo: the operator window, on the registered pad control or the simulated pad.
#include "pad/pixelfont.h"
#include "window/desktopplatform.h"
#include "window/displaycheck.h"
#include "window/pickupdemo.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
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
