// The program's own start-up: the same assembly as pickup-demo, ended at the first paint.
#include "bench/window/firstpaint.h"
#include "window/pickupdemo.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    window::PickupDemo demo;
    demo.show();
    // Watching from here on, this filter sees the first paint before the program's own does, so
    // the exit comes before what the program does after its first frame (the pad's window).
    FirstPaintExit exitOnPaint;
    demo.window().installEventFilter(&exitOnPaint);
    return app.exec();
}
