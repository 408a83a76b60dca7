// pickup-demo: the operator window on the simulated pad.
#include "window/desktopplatform.h"
#include "window/pickupdemo.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    try {
        window::PickupDemo demo;
        demo.show();
        return app.exec();
    } catch (const std::exception& failure) {
        window::reportFailureAndExit(failure.what());
    }
}
