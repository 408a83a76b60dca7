// The program's own start-up: the same assembly as pickup-demo, ended at the first paint.
#include "bench/window/firstpaint.h"
#include "window/pickupdemo.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    window::PickupDemo demo;
    FirstPaintExit exitOnPaint;
    demo.window().installEventFilter(&exitOnPaint);
    demo.show();
    return app.exec();
}
