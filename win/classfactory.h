#pragma once

// A COM server's class factory over a creation function: one static object for the module's
// life, so it counts no references of its own (the module's objects and locks decide when the
// DLL may go). Interface is IClassFactory, or IClassFactory2 for a class whose licence members a
// derived factory adds.
//
// A COM interface implementation, so the system's COM headers come with it.

#include <ocidl.h>
#include <unknwn.h>

#include <type_traits>

namespace win {

template <class Interface = IClassFactory>
class ClassFactory : public Interface {
public:
    // Makes one object and answers riid of it; *object is null on entry.
    using Create = HRESULT (*)(REFIID riid, void** object);
    // LockServer's count; null for a module that keeps none.
    using Lock = void (*)(bool lock);

    ClassFactory(const CLSID& made, Create create, Lock lock = nullptr)
        : m_made(made)
        , m_create(create)
        , m_lock(lock)
    {
    }

    // DllGetClassObject's answer: this factory for its own class, nothing for any other.
    HRESULT classObject(REFCLSID clsid, REFIID riid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (clsid != m_made)
            return CLASS_E_CLASSNOTAVAILABLE;
        return QueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory || (kLicensed && riid == IID_IClassFactory2)) {
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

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
    static constexpr bool kLicensed = std::is_base_of_v<IClassFactory2, Interface>;

    CLSID m_made;
    Create m_create;
    Lock m_lock;
};

} // namespace win
