// vpad-crossing-bench [CROSSINGS]: the cost of one crossing into the virtual pad under Wine
// (PickupDemo.SimulatedPad, registered in the tests' prefix), through the Windows adapter as our
// programs make it and straight through IDispatch::Invoke, beside the same calls into a
// sim::SimulatedPad in this process through pad::DispatchTarget alone. The program is a Qt one
// with its own application object, as our programs are, so the control shares it; the control's
// log is off (its default); its own window, shown, is repainted inside each call that draws,
// which the in-process pad (no view) is not. Timed as crossingtiming.h says; run by hand,
// never by CTest.
#include "bench/win/crossingsetup.h"
#include "bench/win/crossingtiming.h"
#include "pad/padcontrol.h"
#include "pad/picturetable.h"
#include "sim/simulatedpad.h"
#include "vpad/identity.h"
#include "win/oleapartment.h"
#include "win/windowclass.h"
#undef DrawText

#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Headless, whatever the environment says (Wine passes no QT_ variable on).
    std::vector<char*> qtArguments{argv[0], const_cast<char*>("-platform"), const_cast<char*>("offscreen")};
    int qtCount = int(qtArguments.size());
    QGuiApplication application(qtCount, qtArguments.data());

    const std::optional<long> crossings = crossingsetup::crossingsFrom(argc, argv, "vpad-crossing-bench");
    if (!crossings)
        return 2;
    try {
        // The offscreen platform, unlike the Windows one, leaves OLE to the program.
        win::OleApartment ole;
        const std::string progId(vpad::kProgId.begin(), vpad::kProgId.end());
        const auto adapter = crossingsetup::adapterFor(progId);
        pad::PadControl control(*adapter);

        pad::PictureTable pictures;
        std::int64_t now = 0;
        sim::SimulatedPad simulated(pictures, [&now] { return now; });
        pad::PadControl inProcess(simulated);
        crossingsetup::RawCommand109 raw(progId);

        const std::string line(40, 'x');
        crossingtiming::printLoops(*crossings, {
            {"virtual pad, adapter: Command109 (one I2)", [&] { control.Command109(1); }},
            {"virtual pad, adapter: QueryKeyRegion (an I2 back)", [&] { control.QueryKeyRegion(0); }},
            {"virtual pad, adapter: DrawText (40 characters)", [&] { control.DrawText(0, 2, 10, 110, line); }, 100},
            {"virtual pad, IDispatch::Invoke alone: Command109", [&] { raw.send(); }},
            {"in-process simulated pad: Command109", [&] { inProcess.Command109(1); }},
            {"in-process simulated pad: QueryKeyRegion", [&] { inProcess.QueryKeyRegion(0); }},
            {"in-process simulated pad: DrawText (40 characters)", [&] { inProcess.DrawText(0, 2, 10, 110, line); }, 100},
        });
        // The control repaints its own window inside every call that changes the display; it
        // lives on this thread, as an in-process control of this apartment does.
        const HWND padWindow = win::findThreadWindow(GetCurrentThreadId(), vpad::kPadWindowClass);
        std::printf("the virtual pad's own window: %s\n", padWindow && IsWindowVisible(padWindow) ? "shown" : "not shown");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vpad-crossing-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
