#pragma once

// A COM server's class object over a creation function, on the kit (win/comobject.h): one is
// made for each DllGetClassObject and lives as long as its references. Self, the class object's
// own class, holds the module for as long as it lives where the module may unload (a member
// whose life is the object's), so that a client that keeps a class object keeps the DLL.
// Interface is IClassFactory, or IClassFactory2 for a class whose licence members Self adds.
//
// A COM interface implementation, so the system's COM headers come with it.

#include "win/comentry.h"
#include "win/comobject.h"

#include <ocidl.h>
#include <unknwn.h>

namespace win {

template <class Self, class Interface = IClassFactory>
class ClassFactory : public ComObject<Self, Interface> {
public:
    // Makes one object and answers riid of it; *object is null on entry.
    using Create = HRESULT (*)(REFIID riid, void** object);
    // LockServer's count; null for a module that keeps none.
    using Lock = void (*)(bool lock);

    // DllGetClassObject's answer: a new class object (Self) for made, nothing for any other class.
    static HRESULT classObject(const CLSID& made, REFCLSID asked, REFIID riid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (asked != made)
            return CLASS_E_CLASSNOTAVAILABLE;
        return comEntry([&] { return makeComObject<Self>()->QueryInterface(riid, object); });
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (const HRESULT refused = startCreating(outer, object); FAILED(refused))
            return refused;
        return m_create(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (m_lock)
            m_lock(lock != FALSE);
        return S_OK;
    }

protected:
    explicit ClassFactory(Create create, Lock lock = nullptr)
        : m_create(create)
        , m_lock(lock)
    {
    }
    ~ClassFactory() = default;

    // What every creation checks first: a place for the object, which it clears, and no outer
    // object (no class here aggregates).
    static HRESULT startCreating(IUnknown* outer, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return outer ? CLASS_E_NOAGGREGATION : S_OK;
    }

private:
    Create m_create;
    Lock m_lock;
};

} // namespace win
