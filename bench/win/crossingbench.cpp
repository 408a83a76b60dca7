// crossing-bench [CROSSINGS]: the cost of one crossing through the Windows adapter under Wine,
// into the tests' COM double (registered in build/mingw/wineprefix by the tests' fixture), beside
// the same call straight through IDispatch::Invoke (COM and the double alone) and through a
// target that does nothing (PadControl and the seam alone), timed as crossingtiming.h says.
// Run by hand, never by CTest.
#include "bench/win/crossingtiming.h"
#include "pad/padcontrol.h"
#include "win/comdispatchtarget.h"
#include "win/oleapartment.h"

#include <windows.h>
#include <ole2.h>
#undef DrawText

#include <cstdio>
#include <cstdlib>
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
    const long crossings = argc > 1 ? std::atol(argv[1]) : 100000;
    if (crossings <= 0) {
        std::fprintf(stderr, "usage: crossing-bench [CROSSINGS]\n");
        return 2;
    }
    try {
        win::OleApartment ole;
        win::ComDispatchTarget adapter(kProgId, [](std::int32_t) -> void* { return nullptr; },
                                       [](const std::string& message) {
                                           std::fprintf(stderr, "%s\n", message.c_str());
                                           std::exit(1);
                                       });
        if (HMODULE double_ = GetModuleHandleW(L"penvoxdouble.dll"))
            g_clearLog = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(double_, "PenvoxDoubleClearLog")));
        pad::PadControl control(adapter);
        NothingTarget nothing;
        pad::PadControl bare(nothing);

        CLSID clsid;
        IDispatch* raw = nullptr;
        if (FAILED(CLSIDFromProgID(L"PENVOXLib.Penvox", &clsid))
            || FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&raw))))
            throw std::runtime_error("cannot create PENVOXLib.Penvox for the raw Invoke loop");
        VARIANT argument;
        VariantInit(&argument);
        V_VT(&argument) = VT_I2;
        V_I2(&argument) = 1;
        DISPPARAMS params{&argument, nullptr, 1, 0};

        const std::string line(40, 'x');
        crossingtiming::printLoops(crossings,
            {
                {"adapter: Command109 (one I2, nothing back)", [&] { control.Command109(1); }},
                {"adapter: QueryKeyRegion (one I2, an I2 back)", [&] { control.QueryKeyRegion(0); }},
                {"adapter: DrawText (7 I2 and 40 characters)", [&] { control.DrawText(0, 2, 10, 110, line); }},
                {"IDispatch::Invoke alone: Command109", [&] {
                     raw->Invoke(109, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
                 }},
                {"a target that does nothing: Command109", [&] { bare.Command109(1); }},
            },
            [] {
                if (g_clearLog)
                    g_clearLog();
            });
        raw->Release();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crossing-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
