// crossing-bench [CROSSINGS]: the cost of one crossing through the Windows adapter under Wine,
// into the tests' COM double (registered in build/mingw/wineprefix by the tests' fixture), beside
// the same call straight through IDispatch::Invoke (COM and the double alone) and through a
// target that does nothing (PadControl and the seam alone), timed as crossingtiming.h says.
// Run by hand, never by CTest.
#include "bench/win/crossingsetup.h"
#include "bench/win/crossingtiming.h"
#include "pad/padcontrol.h"
#include "win/oleapartment.h"

#include <windows.h>
#undef DrawText

#include <cstdio>
#include <string>

namespace {

constexpr const char* kProgId = "PENVOXLib.Penvox";

struct NothingTarget : pad::DispatchTarget {
    pad::Result invoke(int, pad::InvokeKind, const pad::Args&) override { return std::nullopt; }
};

// The double logs every crossing; its log is emptied now and then so that the figures stay the
// crossing's own, not a growing string's.
void (*g_clearLog)() = nullptr;

} // namespace

int main(int argc, char** argv)
{
    const std::optional<long> crossings = crossingsetup::crossingsFrom(argc, argv, "crossing-bench");
    if (!crossings)
        return 2;
    try {
        win::OleApartment ole;
        const auto adapter = crossingsetup::adapterFor(kProgId);
        if (HMODULE double_ = GetModuleHandleW(L"penvoxdouble.dll"))
            g_clearLog = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(double_, "PenvoxDoubleClearLog")));
        pad::PadControl control(*adapter);
        NothingTarget nothing;
        pad::PadControl bare(nothing);
        crossingsetup::RawCommand109 raw(kProgId);

        const std::string line(40, 'x');
        crossingtiming::printLoops(*crossings,
            {
                {"adapter: Command109 (one I2, nothing back)", [&] { control.Command109(1); }},
                {"adapter: QueryKeyRegion (one I2, an I2 back)", [&] { control.QueryKeyRegion(0); }},
                {"adapter: DrawText (7 I2 and 40 characters)", [&] { control.DrawText(0, 2, 10, 110, line); }},
                {"IDispatch::Invoke alone: Command109", [&] { raw.send(); }},
                {"a target that does nothing: Command109", [&] { bare.Command109(1); }},
            },
            [] {
                if (g_clearLog)
                    g_clearLog();
            });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crossing-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
