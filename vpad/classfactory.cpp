// The control's one class: a factory that makes virtual pads, and LockServer's count, which
// with the objects' keeps Qt and the DLL (vpad/qthost.h).
#include "vpad/classfactory.h"

#include "vpad/qthost.h"
#include "vpad/virtualpad.h"

#include <simulatedpad_h.h>   // widl's, from the build folder

namespace vpad {

namespace {

// One for the DLL's life, so it counts no references of its own: the locks keep the DLL.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return createVirtualPad(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lockServer(lock != FALSE);
        return S_OK;
    }
};

Factory g_factory;

} // namespace

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_SimulatedPad)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

bool canUnloadNow() { return qtUnused(); }

} // namespace vpad
