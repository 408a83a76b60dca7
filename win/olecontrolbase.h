#pragma once

// The members of a control's OLE interfaces that have one standard answer for a control that
// lives in place and keeps no links, data, verbs of its own, menus or palette. A control lists
// the bases of the interfaces it offers among its win::ComObject interfaces (each answers for
// the interface it names Implemented), implements what the bases leave pure (its site,
// activation, its window), and overrides a member where it answers otherwise.
//
// These are COM interface implementations, so the system's OLE headers come with them; include
// this only where a COM object is implemented.

#include <ole2.h>
#include <ocidl.h>
#include <wrl/client.h>

namespace win {

// IOleObject. Left to the control: SetClientSite, GetClientSite, Close, DoVerb. The extent is in
// HIMETRIC, of the content aspect alone. The kit makes a control's bases without arguments, so
// the control describes itself from its constructor.
class OleObjectBase : public IOleObject {
public:
    using Implemented = IOleObject;

    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override;
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override;
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject** data) override;
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
    HRESULT STDMETHODCALLTYPE Update() override;
    HRESULT STDMETHODCALLTYPE IsUpToDate() override;
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
    // OLE_S_USEREG: the user type is the class's registered name.
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR* name) override;
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override;
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override;
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override;

protected:
    ~OleObjectBase() = default;
    // The class a host is told it is, its OLEMISC status, and its first extent.
    void describe(const CLSID& userClass, DWORD miscStatus, SIZEL extent);

private:
    CLSID m_userClass = CLSID_NULL;
    DWORD m_miscStatus = 0;
    SIZEL m_extent{};
};

// IOleInPlaceObject. Left to the control: GetWindow, InPlaceDeactivate, SetObjectRects.
class OleInPlaceObjectBase : public IOleInPlaceObject {
public:
    using Implemented = IOleInPlaceObject;

    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override;
    HRESULT STDMETHODCALLTYPE UIDeactivate() override;
    // INPLACE_E_NOTUNDOABLE: the control keeps no undo state.
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;

protected:
    ~OleInPlaceObjectBase() = default;
};

// IOleInPlaceActiveObject of a control with no menus, accelerators or borders of its own. Left
// to the control: GetWindow (one answer for this and the in-place object).
class OleInPlaceActiveObjectBase : public IOleInPlaceActiveObject {
public:
    using Implemented = IOleInPlaceActiveObject;

    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG) override;
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override;
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override;
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override;
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override;

protected:
    ~OleInPlaceActiveObjectBase() = default;
};

// IViewObject2 with no palette and no freezing, holding the one advise sink a host sets. Left to
// the control: Draw and GetExtent.
class ViewObjectBase : public IViewObject2 {
public:
    using Implemented = IViewObject2;

    HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colours) override;
    HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void*, DWORD* freeze) override;
    HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override;
    HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink) override;
    HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) override;

protected:
    ~ViewObjectBase() = default;
    // The host's sink for view changes, or null.
    IAdviseSink* viewAdviseSink() const { return m_sink.Get(); }

private:
    Microsoft::WRL::ComPtr<IAdviseSink> m_sink;
    DWORD m_aspects = 0;
    DWORD m_advf = 0;
};

} // namespace win
