#include "win/comcontrol.h"

#include "win/comerror.h"
#include "win/variantconversion.h"

#include <windows.h>
#include <ole2.h>

#include <stdexcept>

namespace win {

IUnknown* createInProcessControl(const std::string& progId)
{
    const std::string named = "cannot create the pad control \"" + progId + "\": ";
    std::wstring wide;
    try {
        wide = utf8ToUtf16(progId);
    } catch (const ConversionError& e) {
        throw std::runtime_error(named + e.what());
    }
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos)
        throw std::runtime_error(named + "a ProgID is a non-empty name");

    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr)) {
        const bool unknown = hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG || hr == REGDB_E_READREGDB;
        throw std::runtime_error(named + (unknown ? "no such ProgID is registered (" : "CLSIDFromProgID failed (")
                                 + describeHResult(hr) + ")");
    }
    IUnknown* control = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control));
    if (hr == REGDB_E_CLASSNOTREG) {
        // The ProgID is known, but no server this process can load: the usual cause is a
        // control registered for the other bitness (a 32-bit control and a 64-bit program).
        throw std::runtime_error(named + "it is registered, but with no in-process server of this program's bitness ("
                                 + describeHResult(hr) + ")");
    }
    if (FAILED(hr) || !control)
        throw std::runtime_error(named + describeHResult(FAILED(hr) ? hr : E_POINTER));
    return control;
}

void requireSingleThreadedApartment(const std::string& what)
{
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    const HRESULT hr = CoGetApartmentType(&type, &qualifier);
    if (FAILED(hr) || (type != APTTYPE_STA && type != APTTYPE_MAINSTA)) {
        throw std::runtime_error(what + " needs this thread in a single-threaded COM apartment "
                                 "(OleInitialize on the window's thread)");
    }
}

} // namespace win
