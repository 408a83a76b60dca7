#include "win/comcontrol.h"

#include "win/comerror.h"
#include "win/comvalue.h"
#include "win/variantconversion.h"

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <stdexcept>

using Microsoft::WRL::ComPtr;

namespace win {

namespace {

// A licensed control on a machine without its design-time licence: a form holds the key its
// class factory gave at design time and creates the control with it. Asking the factory for the
// key is what a form does; a factory that gives none leaves the control uncreatable here.
IUnknown* createLicensed(const CLSID& clsid, const std::string& cannotCreate)
{
    const std::string needsLicence = cannotCreate + "the control needs a licence, and ";
    ComPtr<IClassFactory2> factory;
    HRESULT hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory2,
                                  reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr) || !factory)
        throw std::runtime_error(needsLicence + "its class factory offers no licence key (IClassFactory2: "
                                 + describeHResult(FAILED(hr) ? hr : E_POINTER) + ")");
    Bstr key;
    hr = factory->RequestLicKey(0, key.receive());
    if (FAILED(hr) || !key.get())
        throw std::runtime_error(needsLicence + "its class factory gave no licence key ("
                                 + describeHResult(FAILED(hr) ? hr : CLASS_E_NOTLICENSED) + ")");
    IUnknown* control = nullptr;
    hr = factory->CreateInstanceLic(nullptr, nullptr, IID_IUnknown, key.get(), reinterpret_cast<void**>(&control));
    if (FAILED(hr) || !control)
        throw std::runtime_error(needsLicence + "it refused the licence key its class factory gave ("
                                 + describeHResult(FAILED(hr) ? hr : E_POINTER) + ")");
    return control;
}

} // namespace

IUnknown* createInProcessControl(const std::string& progId)
{
    const std::string cannotCreate = "cannot create the pad control \"" + progId + "\": ";
    std::wstring wide;
    try {
        wide = utf8ToUtf16(progId);
    } catch (const ConversionError& e) {
        throw std::runtime_error(cannotCreate + e.what());
    }
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos)
        throw std::runtime_error(cannotCreate + "a ProgID is a non-empty name");

    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr)) {
        const bool unknown = hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG || hr == REGDB_E_READREGDB;
        throw std::runtime_error(cannotCreate + (unknown ? "no such ProgID is registered (" : "CLSIDFromProgID failed (")
                                 + describeHResult(hr) + ")");
    }
    IUnknown* control = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control));
    if (hr == CLASS_E_NOTLICENSED)
        return createLicensed(clsid, cannotCreate);
    if (hr == REGDB_E_CLASSNOTREG) {
        // The ProgID is known, but no server this process can load: the usual cause is a
        // control registered for the other bitness (a 32-bit control and a 64-bit program).
        throw std::runtime_error(cannotCreate + "it is registered, but with no in-process server of this program's bitness ("
                                 + describeHResult(hr) + ")");
    }
    if (FAILED(hr) || !control)
        throw std::runtime_error(cannotCreate + describeHResult(FAILED(hr) ? hr : E_POINTER));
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
