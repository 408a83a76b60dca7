// pickup-demo.exe's own start-up, ended at the operator window's first paint: its main() up to
// the event loop (the Arial substitution included, which the program makes before its
// assembly), on the simulated pad when no pad control is registered.
#include "bench/window/firstpaint.h"
#include "pad/pixelfont.h"
#include "window/pickupdemo.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    pad::substituteMissingArial();
    window::PickupDemo demo;
    demo.show();
    // Installed after show(), so it sees the first paint before the program's own filter does
    // and the exit comes before the pad's window is shown.
    FirstPaintExit exitOnPaint;
    demo.window().installEventFilter(&exitOnPaint);
    return app.exec();
}
