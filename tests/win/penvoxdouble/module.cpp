// The double's DLL: its class factory, its registration (machine-wide, the only classes Wine
// 8 finds), and the side channel of penvoxdouble.h.
#include "tests/win/penvoxdouble/doublestate.h"
#include "win/classfactory.h"
#include "win/registry.h"

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <initguid.h>
#include "penvoxdouble_h.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

namespace penvoxdouble {

namespace {

// Set by DllMain at process attach. modulePath needs it: GetModuleFileNameW with a null handle
// names the host's executable, not this DLL, and both the registered server path and the type
// library's path come from there.
HINSTANCE g_module = nullptr;
constexpr wchar_t kProgId[] = L"PENVOXLib.Penvox";
// What the licensed mode's factory gives and takes; a run-time licence, as on a machine that
// has the control but not its design-time licence.
constexpr wchar_t kLicenceKey[] = L"pickup-tests-double-licence";

// Judges by the flags pending for the next instance. A refused createWithoutKey leaves them
// pending, so the client can go on to RequestLicKey and CreateInstanceLic in the same mode;
// createControl then takes them.
bool needsLicence() { return (state().nextFlags & kPenvoxDoubleLicensed) != 0; }

// In the licensed mode CreateInstance is refused; IClassFactory2 creates with the key.
HRESULT createWithoutKey(REFIID riid, void** object)
{
    if (needsLicence())
        return CLASS_E_NOTLICENSED;
    return createControl(riid, object);
}

// Holds no lock and LockServer keeps no count: the DLL never unloads (DllCanUnloadNow).
class Factory final : public win::ClassFactory<Factory, IClassFactory2> {
public:
    Factory() : ClassFactory(createWithoutKey) {}

    // IClassFactory2: in the licensed mode the key is given and taken; a whole double is not
    // licensed and gives none, as a control without licensing would not offer one.
    HRESULT STDMETHODCALLTYPE GetLicInfo(LICINFO* info) override
    {
        if (!info)
            return E_POINTER;
        info->cbLicInfo = sizeof *info;
        info->fRuntimeKeyAvail = needsLicence() && !(state().nextFlags & kPenvoxDoubleNoLicenceKey);
        info->fLicVerified = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RequestLicKey(DWORD reserved, BSTR* key) override
    {
        if (!key)
            return E_POINTER;
        *key = nullptr;
        if (reserved != 0)
            return E_INVALIDARG;
        // The negation of what GetLicInfo reports as fRuntimeKeyAvail; change the two together, or
        // a client is promised a key it cannot get.
        if (!needsLicence() || (state().nextFlags & kPenvoxDoubleNoLicenceKey))
            return CLASS_E_NOTLICENSED;
        *key = SysAllocString(kLicenceKey);
        return *key ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE CreateInstanceLic(IUnknown* outer, IUnknown* reserved, REFIID riid, BSTR key, void** object) override
    {
        if (const HRESULT refused = startCreating(outer, object); FAILED(refused))
            return refused;
        if (reserved)
            return E_INVALIDARG;
        // The key is demanded in every mode. wcscmp stops at the first null, so the lengths are
        // compared too: the right key followed by a null and one more character has length 29, not
        // 27, and is refused.
        if (!key || std::wcscmp(key, kLicenceKey) != 0 || SysStringLen(key) != std::wcslen(kLicenceKey))
            return CLASS_E_NOTLICENSED;
        return createControl(riid, object);
    }

private:
    friend ComObject;
    ~Factory() = default;
};

// A GUID's text is 38 characters with its braces, 39 with the null, so 40 is enough and the result
// needs no check.
std::wstring clsidText()
{
    wchar_t text[40] = {};
    StringFromGUID2(CLSID_Penvox, text, 40);
    return text;
}

} // namespace

// The one State that the factory, the exports and the controls share, made on first use. No lock
// is taken here.
State& state()
{
    static State instance;
    return instance;
}

void* module() { return g_module; }

// A result equal to the buffer's size means the path was cut, since a whole one is counted without
// its null. With 260 characters of room, a path of 259 is returned, while one of 260 doubles the
// buffer to 520. A failure gives 0 and so an empty path.
std::wstring modulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(g_module, path.data(), DWORD(path.size()));
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace penvoxdouble

using namespace penvoxdouble;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    return Factory::classObject(CLSID_Penvox, clsid, riid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return S_FALSE;   // the tests hold the side channel's functions for the whole run
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring clsid = L"CLSID\\" + clsidText();
    // All the writes run, in order, before any status is looked at. The first failure is reported,
    // and what was written stays until DllUnregisterServer.
    const LSTATUS failed[] = {
        win::setRegistryText(HKEY_LOCAL_MACHINE, classes + clsid, nullptr, L"Pickup tests: pad control double"),
        win::setRegistryText(HKEY_LOCAL_MACHINE, classes + clsid + L"\\InprocServer32", nullptr, modulePath()),
        win::setRegistryText(HKEY_LOCAL_MACHINE, classes + clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"),
        win::setRegistryText(HKEY_LOCAL_MACHINE, classes + clsid + L"\\ProgID", nullptr, kProgId),
        win::setRegistryText(HKEY_LOCAL_MACHINE, classes + kProgId, nullptr, L"Pickup tests: pad control double"),
        win::setRegistryText(HKEY_LOCAL_MACHINE, classes + kProgId + L"\\CLSID", nullptr, clsidText()),
    };
    for (LSTATUS status : failed) {
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);
    }
    return S_OK;
}

// The deletes' results are not passed on, so unregistering a class that is not registered also
// answers S_OK.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    const std::wstring classes = L"Software\\Classes\\";
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + L"CLSID\\" + clsidText()).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + kProgId).c_str());
    return S_OK;
}

extern "C" {

// Replaces the pending flags rather than adding to them. They serve one createControl, which
// resets them to 0 even when the script or log file then makes it fail.
void PenvoxDoubleConfigureNext(int flags) { state().nextFlags = flags; }

// Returns the log's full length without the null, whatever was copied. For a log of 10 characters,
// a capacity of 4 gets 3 and a null, and still returns 10; a result not below the capacity means
// the text was cut.
std::size_t PenvoxDoubleReadLog(char* buffer, std::size_t capacity)
{
    const std::string& log = state().log;
    if (buffer && capacity > 0) {
        const std::size_t copied = std::min(capacity - 1, log.size());
        std::memcpy(buffer, log.data(), copied);
        buffer[copied] = '\0';
    }
    return log.size();
}

// Empties the log in memory only; a file named by PENVOXDOUBLE_LOG keeps its lines.
void PenvoxDoubleClearLog() { state().log.clear(); }

// Leaves what belongs to living controls: their event windows, the instance and sink counts, and
// the hosting record, which the next control's constructor resets.
void PenvoxDoubleReset()
{
    State& s = state();
    s.log.clear();
    s.nextFlags = 0;
    s.answers.clear();
    s.failures.clear();
    s.raises.clear();
    s.closingRaises.clear();
    s.placingRaises.clear();
    s.bitmaps.clear();
    s.signatureData.clear();
}

// Queued by id, and each crossing that succeeds takes one, ahead of the script's answer. A null
// text with VT_BSTR gives a null BSTR, which is not the same as an empty one.
void PenvoxDoubleAnswer(int id, unsigned short vartype, long long number, const wchar_t* text)
{
    state().answers[id].push_back(Answer{vartype, number, text ? text : L"", vartype == VT_BSTR && !text});
}

// Taken only by a crossing whose arguments passed the checks. The description and scode count only
// for DISP_E_EXCEPTION, and an argErr of ~0u leaves the caller's untouched.
void PenvoxDoubleFailNext(int id, long hr, const wchar_t* description, long scode, unsigned argErr)
{
    state().failures[id].push_back(Failure{hr, description ? description : L"", scode, argErr});
}

// Unlike answers and failures, the whole queue goes at once: 10 then 11 for one id both fire, in
// that order, inside its next successful crossing.
void PenvoxDoubleRaiseDuringNext(int id, int eventIndex) { state().raises[id].push_back(eventIndex); }

void PenvoxDoublePostEvent(int eventIndex) { postEvent(eventIndex); }

// Skips the index table and the log, so a dispid that the type library does not declare can be
// sent too.
void PenvoxDoublePostDispid(long dispid) { postDispid(dispid); }

// Stays in force until PenvoxDoubleReset. Close and the deactivation each fire the list, so
// closing an active control fires each event twice.
void PenvoxDoubleRaiseWhileClosing(int eventIndex) { state().closingRaises.push_back(eventIndex); }

void PenvoxDoubleRaiseWhilePlaced(int eventIndex) { state().placingRaises.push_back(eventIndex); }

int PenvoxDoubleIsRaising() { return state().raising > 0; }

int PenvoxDoubleBitmapCount() { return int(state().bitmaps.size()); }

// n counts from 0 in the order the bitmaps were read. One is recorded while the arguments are
// checked, so a crossing that fails afterwards still leaves its bitmap here.
int PenvoxDoubleBitmap(int n, long* handle, int* width, int* height, unsigned long long* pixelHash)
{
    if (n < 0 || std::size_t(n) >= state().bitmaps.size())
        return 0;
    const BitmapSeen& seen = state().bitmaps[std::size_t(n)];
    if (handle)
        *handle = seen.handle;
    if (width)
        *width = seen.width;
    if (height)
        *height = seen.height;
    if (pixelHash)
        *pixelHash = seen.hash;
    return 1;
}

int PenvoxDoubleBitmapFormat(int n, int* bitsPerPixel, int* deviceDependent)
{
    if (n < 0 || std::size_t(n) >= state().bitmaps.size())
        return 0;
    const BitmapSeen& seen = state().bitmaps[std::size_t(n)];
    if (bitsPerPixel)
        *bitsPerPixel = seen.bitsPerPixel;
    if (deviceDependent)
        *deviceDependent = seen.deviceDependent;
    return 1;
}

void PenvoxDoubleHostingState(PenvoxDoubleHosting* hosting)
{
    if (hosting)
        *hosting = state().hosting;
}

int PenvoxDoubleInstances() { return state().instances; }

// Counts connections to the event point only, not those for property notification.
int PenvoxDoubleSinks() { return state().sinks; }

}
