#include "win/comcontrol.h"

#include "files/utf16.h"
#include "win/comerror.h"
#include "win/comvalue.h"

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <iterator>
#include <stdexcept>

using Microsoft::WRL::ComPtr;

namespace win {

namespace {

std::string cannotUse(const std::string& progId, const std::string& why)
{
    return "cannot use the pad control \"" + progId + "\": " + why;
}

std::string cannotCreate(const std::string& progId, const std::string& why)
{
    return "cannot create the pad control \"" + progId + "\": " + why;
}

std::string bitsOf(int bits)
{
    return std::to_string(bits) + "-bit";
}

// whose: "its" or "that", for the registration the sentence is about.
std::string staleServer(const char* whose, const ViewRegistration& view)
{
    return std::string(whose) + " registration is stale: the in-process server it names, \"" + *view.inProcessServer
         + "\", is not there (reinstall the pad's software)";
}

// What the registry says beyond this program's own view, as the one error that tells the user
// what to do; nothing when an in-process server of this bitness is there, or none is registered
// in either view (creation says that). The other bitness is named only where its view holds the
// class's in-process server.
std::optional<std::string> registrationProblem(const std::string& progId, const ControlRegistration& found,
                                               const std::string& otherBitnessPackage)
{
    const ViewRegistration& ours = found.ours;
    const ViewRegistration& other = found.other;
    const int otherBits = found.programBits == 64 ? 32 : 64;
    const std::string useOther = otherBitnessPackage.empty() ? "a " + bitsOf(otherBits) + " program" : otherBitnessPackage;
    const bool otherWhole = found.otherViewExists && other.inProcessServer && other.serverFileExists;
    if (ours.inProcessServer) {
        if (ours.serverFileExists)
            return std::nullopt;
        std::string why = staleServer("its", ours);
        if (otherWhole)
            why += "; its registration for " + bitsOf(otherBits) + " programs is whole: " + useOther + ", works with it";
        return cannotUse(progId, why);
    }
    if (!found.otherViewExists || !other.inProcessServer)
        return std::nullopt;
    std::string why = "it is registered for " + bitsOf(otherBits) + " programs only, and this program is "
                    + bitsOf(found.programBits) + "; ";
    if (!other.serverFileExists)
        why += staleServer("that", other) + ", and then use ";
    else
        why += "use ";
    return cannotUse(progId, why + useOther + ", instead");
}

// COM's answer for a ProgID it has no entry for.
bool unknownToCom(HRESULT hr)
{
    return hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG;
}

// The CLSID the registry names for the ProgID, in either view, as read there.
std::string classNamed(const ControlRegistration& found)
{
    return !found.ours.clsid.empty() ? found.ours.clsid : found.other.clsid;
}

std::string clsidText(const CLSID& clsid)
{
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, int(std::size(text)));
    return unicode::utf16ToUtf8(text);
}

// A licensed control on a machine without its design-time licence: a form holds the key its
// class factory gave at design time and creates the control with it. Asking the factory for the
// key is what a form does; a factory that gives none leaves the control uncreatable here.
IUnknown* createLicensed(const CLSID& clsid, const std::string& progId)
{
    const std::string needsLicence = "the control needs a licence, and ";
    ComPtr<IClassFactory2> factory;
    HRESULT hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory2,
                                  reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr) || !factory)
        throw std::runtime_error(cannotCreate(progId, needsLicence + "its class factory offers no licence key (IClassFactory2: "
                                                          + describeHResult(FAILED(hr) ? hr : E_POINTER) + ")"));
    Bstr key;
    hr = factory->RequestLicKey(0, key.receive());
    if (FAILED(hr) || !key.get())
        throw std::runtime_error(cannotCreate(progId, needsLicence + "its class factory gave no licence key ("
                                                          + describeHResult(FAILED(hr) ? hr : CLASS_E_NOTLICENSED) + ")"));
    IUnknown* control = nullptr;
    hr = factory->CreateInstanceLic(nullptr, nullptr, IID_IUnknown, key.get(), reinterpret_cast<void**>(&control));
    if (FAILED(hr) || !control)
        throw std::runtime_error(cannotCreate(progId, needsLicence + "it refused the licence key its class factory gave ("
                                                          + describeHResult(FAILED(hr) ? hr : E_POINTER) + ")"));
    return control;
}

// Why COM has no in-process server of the class: the registry of either view holds none, or
// holds one that COM does not take (a registration COM does not read, such as a per-user one
// where the system reads only the machine's).
std::string noInProcessServer(const RegisteredControl& control, HRESULT hr)
{
    const ViewRegistration& ours = control.registration.ours;
    std::string why = "its class " + control.clsid;
    if (ours.inProcessServer)
        why += " is not registered where COM looks, although the registry names \"" + *ours.inProcessServer
             + "\" as its in-process server";
    else if (control.registration.otherViewExists)
        why += " has no in-process server registered, for programs of either bitness";
    else
        why += " has no in-process server registered";
    return cannotCreate(control.progId, why + " (" + describeHResult(hr) + ")");
}

} // namespace

std::optional<RegisteredControl> findRegisteredControl(const std::string& progId, const std::string& otherBitnessPackage)
{
    std::wstring wide;
    try {
        wide = unicode::utf8ToUtf16(progId);
    } catch (const unicode::ConversionError& e) {
        throw std::runtime_error(cannotUse(progId, e.what()));
    }
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos)
        throw std::runtime_error(cannotUse(progId, "a ProgID is a non-empty name"));

    RegisteredControl control{progId, {}, lookUpRegistration(progId)};
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr) && unknownToCom(hr) && control.registration.progIdNowhere())
        return std::nullopt;
    // A registration this program's COM cannot use is no reason to do without the control: the
    // other bitness's, or one whose server file is gone, is said as such.
    if (std::optional<std::string> problem = registrationProblem(progId, control.registration, otherBitnessPackage))
        throw std::runtime_error(*problem);
    if (FAILED(hr)) {
        const std::string named = classNamed(control.registration);
        const std::string why = control.registration.progIdNowhere() ? "COM cannot look it up"
                              : named.empty() ? "its registration names no class that COM can read"
                                              : "its registration names the class \"" + named + "\", which COM cannot read";
        throw std::runtime_error(cannotUse(progId, why + " (CLSIDFromProgID: " + describeHResult(hr) + ")"));
    }
    control.clsid = clsidText(clsid);
    return control;
}

IUnknown* createInProcessControl(const RegisteredControl& control)
{
    CLSID clsid;
    if (FAILED(CLSIDFromString(unicode::utf8ToUtf16(control.clsid).c_str(), &clsid)))
        throw std::runtime_error(cannotCreate(control.progId, "its class \"" + control.clsid + "\" is no CLSID"));
    IUnknown* created = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&created));
    if (hr == CLASS_E_NOTLICENSED)
        return createLicensed(clsid, control.progId);
    if (hr == REGDB_E_CLASSNOTREG)
        throw std::runtime_error(noInProcessServer(control, hr));
    if (FAILED(hr) || !created)
        throw std::runtime_error(cannotCreate(control.progId, describeHResult(FAILED(hr) ? hr : E_POINTER)));
    return created;
}

IUnknown* createInProcessControl(const std::string& progId)
{
    const std::optional<RegisteredControl> control = findRegisteredControl(progId);
    if (!control)
        throw std::runtime_error(cannotCreate(progId, "no such ProgID is registered"));
    return createInProcessControl(*control);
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
