#include "win/olecontrolbase.h"

namespace win {

void OleObjectBase::describe(const CLSID& userClass, DWORD miscStatus, SIZEL extent)
{
    m_userClass = userClass;
    m_miscStatus = miscStatus;
    m_extent = extent;
}

HRESULT STDMETHODCALLTYPE OleObjectBase::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleObjectBase::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE OleObjectBase::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE OleObjectBase::GetClipboardData(DWORD, IDataObject** data)
{
    if (data)
        *data = nullptr;
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::EnumVerbs(IEnumOLEVERB** verbs)
{
    if (verbs)
        *verbs = nullptr;
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::Update() { return S_OK; }
HRESULT STDMETHODCALLTYPE OleObjectBase::IsUpToDate() { return S_OK; }
HRESULT STDMETHODCALLTYPE OleObjectBase::GetUserClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_userClass;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::GetUserType(DWORD, LPOLESTR* name)
{
    if (name)
        *name = nullptr;
    return OLE_S_USEREG;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::SetExtent(DWORD aspect, SIZEL* size)
{
    if (aspect != DVASPECT_CONTENT || !size)
        return E_INVALIDARG;
    m_extent = *size;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::GetExtent(DWORD aspect, SIZEL* size)
{
    if (aspect != DVASPECT_CONTENT || !size)
        return E_INVALIDARG;
    *size = m_extent;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::Advise(IAdviseSink*, DWORD* connection)
{
    if (connection)
        *connection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::Unadvise(DWORD) { return OLE_E_NOCONNECTION; }
HRESULT STDMETHODCALLTYPE OleObjectBase::EnumAdvise(IEnumSTATDATA** advise)
{
    if (advise)
        *advise = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::GetMiscStatus(DWORD, DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = m_miscStatus;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE OleObjectBase::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE OleInPlaceObjectBase::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE OleInPlaceObjectBase::UIDeactivate() { return S_OK; }
HRESULT STDMETHODCALLTYPE OleInPlaceObjectBase::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }

HRESULT STDMETHODCALLTYPE OleInPlaceActiveObjectBase::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE OleInPlaceActiveObjectBase::TranslateAccelerator(LPMSG) { return S_FALSE; }
HRESULT STDMETHODCALLTYPE OleInPlaceActiveObjectBase::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleInPlaceActiveObjectBase::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleInPlaceActiveObjectBase::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE OleInPlaceActiveObjectBase::EnableModeless(BOOL) { return S_OK; }

HRESULT STDMETHODCALLTYPE ViewObjectBase::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colours)
{
    if (colours)
        *colours = nullptr;
    return S_FALSE;   // no palette
}
HRESULT STDMETHODCALLTYPE ViewObjectBase::Freeze(DWORD, LONG, void*, DWORD* freeze)
{
    if (freeze)
        *freeze = 0;
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE ViewObjectBase::Unfreeze(DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ViewObjectBase::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink)
{
    m_sink = sink;
    m_aspects = aspects;
    m_advf = advf;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ViewObjectBase::GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink)
{
    if (aspects)
        *aspects = m_aspects;
    if (advf)
        *advf = m_advf;
    if (sink)
        m_sink.CopyTo(sink);
    return S_OK;
}

} // namespace win
