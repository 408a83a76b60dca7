// The program's own start-up: the same assembly as pickup-demo, ended at the operator window's
// first paint, or with --pad-window at the first paint of the simulated pad's own window, which
// opens after it.
#include "bench/window/firstpaint.h"
#include "sim/padview.h"
#include "sim/padwindow.h"
#include "window/pickupdemo.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv)
{
    const bool padWindow = argc > 1 && std::strcmp(argv[1], "--pad-window") == 0;
    QApplication app(argc, argv);
    window::PickupDemo demo;
    FirstPaintExit exitOnPaint;
    // The pad's view fills its window and paints it whole, so the window itself gets no paint.
    if (padWindow)
        demo.padWindow().view().installEventFilter(&exitOnPaint);
    demo.show();
    // Watching from here on, this filter sees the first paint before the program's own does, so
    // the exit comes before what the program does after its first frame (the icon, the pad's
    // window).
    if (!padWindow)
        demo.window().installEventFilter(&exitOnPaint);
    return app.exec();
}
