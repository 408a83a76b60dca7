// The DLL's entry points: COM's class lookup and unloading (the class object's), and regsvr32's
// registration.
#include "vpad/module.h"

#include "vpad/classobject.h"
#include "vpad/registration.h"
#include "win/modulefile.h"

namespace vpad {

namespace {

HINSTANCE g_module = nullptr;

} // namespace

HINSTANCE moduleHandle() { return g_module; }

std::wstring modulePath() { return win::moduleFileName(g_module); }

HRESULT typeInfoOf(REFGUID guid, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // Loaded once for the DLL's life, on the thread of the first object; kept, since the
    // library's type information is what every Invoke reads.
    static ITypeLib* library = nullptr;
    static HRESULT loaded = [] {
        return LoadTypeLibEx(modulePath().c_str(), REGKIND_NONE, &library);
    }();
    if (FAILED(loaded))
        return loaded;
    return library->GetTypeInfoOfGuid(guid, info);
}

} // namespace vpad

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // Nothing else here: Qt is started and stopped by the objects, never under the loader lock.
    if (reason == DLL_PROCESS_ATTACH) {
        vpad::g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    return vpad::getClassObject(clsid, riid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return vpad::canUnloadNow() ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return vpad::registerServer(vpad::modulePath());
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return vpad::unregisterServer();
}
