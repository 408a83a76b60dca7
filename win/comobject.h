#pragma once

// One way to write a COM object here. A class derives from ComObject<Self, Interfaces...>,
// implements the methods of its interfaces, and gets:
// - QueryInterface from one table: IUnknown (as the first interface), each interface listed
//   and the interfaces each one extends (an IViewObject2 answers IID_IViewObject too), plus what
//   Self::queryExtra adds (a dispinterface's IID, known only when the object runs); a listed
//   implementation base (win/olecontrolbase.h) stands for the interface it names Implemented;
// - one reference count, interlocked, starting at 1 (the creator's: see makeComObject);
// - a final-release guard, as ATL's: once the count reaches 0 the object is deleted with the
//   count parked far from 0, so a destructor that calls out (a host's OnInPlaceDeactivate, a
//   sink's release) and is handed a reference and dropped again deletes nothing twice.
//
// The object is deleted through Self*, so Self's destructor may stay private (befriend
// ComObject). A class that counts in a module (the DLL may not unload while it lives) puts the
// module's count in a base or member of its own.
//
// A COM interface implementation, so the system's COM headers come with it.

#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>
#include <unknwn.h>
#include <wrl/client.h>

#include <climits>
#include <type_traits>
#include <utility>

namespace win {

// The IIDs an interface answers besides its own: those of the interfaces it extends (IUnknown
// aside). Specialised for the ones the program implements.
template <class Interface>
struct ExtendedInterfaces {
    static bool answers(REFIID) { return false; }
};

template <>
struct ExtendedInterfaces<IProvideClassInfo2> {
    static bool answers(REFIID riid) { return riid == IID_IProvideClassInfo; }
};
template <>
struct ExtendedInterfaces<IOleInPlaceObject> {
    static bool answers(REFIID riid) { return riid == IID_IOleWindow; }
};
template <>
struct ExtendedInterfaces<IOleInPlaceActiveObject> {
    static bool answers(REFIID riid) { return riid == IID_IOleWindow; }
};
template <>
struct ExtendedInterfaces<IOleInPlaceSite> {
    static bool answers(REFIID riid) { return riid == IID_IOleWindow; }
};
template <>
struct ExtendedInterfaces<IOleInPlaceFrame> {
    static bool answers(REFIID riid) { return riid == IID_IOleInPlaceUIWindow || riid == IID_IOleWindow; }
};
template <>
struct ExtendedInterfaces<IViewObject2> {
    static bool answers(REFIID riid) { return riid == IID_IViewObject; }
};
template <>
struct ExtendedInterfaces<IClassFactory2> {
    static bool answers(REFIID riid) { return riid == IID_IClassFactory; }
};

// The interface a listed class answers for: itself, or the one an implementation base names.
template <class Listed, class = void>
struct ImplementedInterface {
    using type = Listed;
};
template <class Listed>
struct ImplementedInterface<Listed, std::void_t<typename Listed::Implemented>> {
    using type = typename Listed::Implemented;
};

template <class Self, class First, class... Others>
class ComObject : public First, public Others... {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown)
            *object = static_cast<First*>(this);
        else
            find<First, Others...>(riid, object);
        if (!*object)
            *object = static_cast<Self*>(this)->queryExtra(riid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0) {
            m_references = kReleased;
            delete static_cast<Self*>(this);
        }
        return static_cast<ULONG>(left);
    }

    // The object's own IUnknown, for handing out as a pointer to the whole object.
    IUnknown* unknown() { return static_cast<First*>(this); }

protected:
    ComObject() = default;
    ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // What an object answers beyond its listed interfaces: hide this in Self.
    void* queryExtra(REFIID) { return nullptr; }

private:
    // Where the count stands while the object is being deleted: any AddRef and Release its
    // destructor causes stay far from 0.
    static constexpr LONG kReleased = LONG_MAX / 2;

    template <class Interface, class... Rest>
    void find(REFIID riid, void** object)
    {
        using Answered = typename ImplementedInterface<Interface>::type;
        if (riid == __uuidof(Answered) || ExtendedInterfaces<Answered>::answers(riid)) {
            *object = static_cast<Interface*>(this);
            return;
        }
        if constexpr (sizeof...(Rest) > 0)
            find<Rest...>(riid, object);
    }

    LONG m_references = 1;
};

// A reference taken over as it is, without another AddRef: what Microsoft's ComPtr::Attach does,
// and MinGW's does not (it adds one).
template <class T>
Microsoft::WRL::ComPtr<T> adopt(T* object)
{
    Microsoft::WRL::ComPtr<T> owned;
    *owned.ReleaseAndGetAddressOf() = object;
    return owned;
}

// A new object, owned by the pointer it comes back in. Throws what its constructor throws, and
// std::bad_alloc.
template <class T, class... Arguments>
Microsoft::WRL::ComPtr<T> makeComObject(Arguments&&... arguments)
{
    return adopt(new T(std::forward<Arguments>(arguments)...));
}

} // namespace win
