#include "win/oleinplacehost.h"

#include "win/comcontrol.h"
#include "win/comentry.h"
#include "win/comerror.h"
#include "win/comobject.h"
#include "win/controlcall.h"
#include "win/windowclass.h"

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <stdexcept>

using Microsoft::WRL::ComPtr;

namespace win {

namespace {

// Posted to the site window: the control asked for another rectangle from outside any call of
// the program into it, and is given Penvox1's once its request has returned.
constexpr UINT kGiveRectangle = WM_APP + 0x60;

// What the site tells its host, and asks of it.
class SiteHost {
public:
    virtual HWND siteWindow() const noexcept = 0;
    virtual void activated(bool active) noexcept = 0;
    // The control asks for another rectangle (OnPosRectChange).
    virtual void rectangleAsked() noexcept = 0;

protected:
    ~SiteHost() = default;
};

// The in-place frame: the program's window has no menus, toolbars or status line to share, so
// the control is refused all of them and told everything else went well.
class Frame final : public ComObject<Frame, IOleInPlaceFrame> {
public:
    explicit Frame(HWND window)
        : m_window(window)
    {
    }

    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    friend ComObject;
    ~Frame() = default;
    HWND m_window;
};

// The control's site: where it lives (IOleClientSite), the window it activates in
// (IOleInPlaceSite) and the ambient properties it reads (IDispatch): UserMode is true, since the
// program runs the control rather than designing a form with it.
class Site final : public ComObject<Site, IOleClientSite, IOleInPlaceSite, IDispatch> {
public:
    explicit Site(SiteHost* host)
        : m_host(host)
    {
    }

    // The host is going: from here on the site answers without it.
    void detach() { m_host = nullptr; }

    // IOleClientSite: the program keeps no documents, so there is nothing to save or name.
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        if (moniker)
            *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        if (container)
            *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_host ? m_host->siteWindow() : nullptr;
        return *window ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return m_host ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override
    {
        if (m_host)
            m_host->activated(true);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                               LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override
    {
        if (!frame || !document || !position || !clip || !frameInfo)
            return E_POINTER;
        *frame = nullptr;
        *document = nullptr;
        const HWND window = m_host ? m_host->siteWindow() : nullptr;
        if (!window)
            return E_FAIL;
        const HWND topLevel = GetAncestor(window, GA_ROOT);
        const HRESULT made = comEntry([&] {
            *frame = makeComObject<Frame>(topLevel).Detach();
            return S_OK;
        });
        if (FAILED(made))
            return made;
        GetClientRect(window, position);
        *clip = *position;
        frameInfo->fMDIApp = FALSE;
        frameInfo->hwndFrame = topLevel;
        frameInfo->haccel = nullptr;
        frameInfo->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override
    {
        if (m_host)
            m_host->activated(false);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    // The control asks for another rectangle; it keeps Penvox1's, given once its call has
    // returned (the host's rectangleAsked).
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override
    {
        if (m_host)
            m_host->rectangleAsked();
        return S_OK;
    }

    // IDispatch: the ambient properties.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (!(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        VARIANT_BOOL value;
        switch (dispid) {
        case DISPID_AMBIENT_USERMODE:
            value = VARIANT_TRUE;
            break;
        case DISPID_AMBIENT_UIDEAD:
        case DISPID_AMBIENT_SHOWGRABHANDLES:
        case DISPID_AMBIENT_SHOWHATCHING:
        case DISPID_AMBIENT_MESSAGEREFLECT:
            value = VARIANT_FALSE;
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        if (!result)
            return E_POINTER;
        VariantInit(result);
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = value;
        return S_OK;
    }

private:
    friend ComObject;
    ~Site() = default;
    SiteHost* m_host;
};

// HIMETRIC (0.01 mm) extents for IOleObject::SetExtent, from screen pixels.
SIZEL himetric(int width, int height)
{
    const HDC screen = GetDC(nullptr);
    const int dpiX = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    const int dpiY = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return SIZEL{MulDiv(width, 2540, dpiX > 0 ? dpiX : 96), MulDiv(height, 2540, dpiY > 0 ? dpiY : 96)};
}

ComPtr<IUnknown> createControl(const std::string& progId)
{
    requireSingleThreadedApartment("hosting the pad control \"" + progId + "\"");
    return adopt(createInProcessControl(progId));
}

} // namespace

class OleInPlaceHost::Impl final : public SiteHost, private ControlCallWaiter {
public:
    Impl(ComPtr<IUnknown> control, HWND parent, Geometry geometry)
        : m_control(std::move(control))
        , m_geometry(geometry)
    {
        if (!m_control)
            throw std::invalid_argument("OleInPlaceHost needs a control");
        requireSingleThreadedApartment("hosting the pad control");
        if (FAILED(m_control.As(&m_dispatch)))
            throw std::runtime_error("the pad control offers no IDispatch, so it cannot be called by dispatch id");
        if (FAILED(m_control.As(&m_oleObject)))
            return;   // used without hosting
        if (!parent || !IsWindow(parent))
            throw std::invalid_argument("hosting the pad control needs a parent window");
        if (geometry.width <= 0 || geometry.height <= 0)
            throw std::invalid_argument("hosting the pad control needs a rectangle of positive size");
        try {
            activate(parent);
        } catch (...) {
            close();
            throw;
        }
    }

    ~Impl() { close(); }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    IDispatch* dispatch() const { return m_dispatch.Get(); }
    bool isHosted() const { return m_oleObject != nullptr || m_closed; }
    bool isActive() const { return m_active; }
    HWND siteWindow() const noexcept override { return m_window; }

    void activated(bool active) noexcept override { m_active = active; }

    // The control keeps Penvox1's rectangle whatever it asks. It is never called again from
    // inside its request: a request made inside a call of ours is answered once that call has
    // returned, one made on the control's own from the message loop; and one made while the
    // rectangle is being given (from inside SetObjectRects) is answered by that call.
    void rectangleAsked() noexcept override
    {
        if (m_givingRectangle)
            return;
        m_rectangleOwed = true;
        if (!ControlCall::onStack() && !m_rectanglePosted && m_window)
            m_rectanglePosted = PostMessageW(m_window, kGiveRectangle, 0, 0) != 0;
    }

    void controlCallsReturned() noexcept override
    {
        if (m_rectangleOwed)
            giveRectangle();
    }

    void setGeometry(Geometry geometry)
    {
        if (geometry.width <= 0 || geometry.height <= 0)
            throw std::invalid_argument("the pad control's rectangle must have a positive size");
        m_geometry = geometry;
        if (!m_window)
            return;
        SetWindowPos(m_window, nullptr, geometry.x, geometry.y, geometry.width, geometry.height, SWP_NOZORDER | SWP_NOACTIVATE);
        const ControlCall call;
        if (m_oleObject) {
            SIZEL extent = himetric(geometry.width, geometry.height);
            m_oleObject->SetExtent(DVASPECT_CONTENT, &extent);
        }
        giveRectangle();
    }

    void close()
    {
        if (m_closed || !m_oleObject)
            return;
        const ControlCall call;
        m_closed = true;
        if (m_inPlace) {
            m_inPlace->InPlaceDeactivate();
            m_inPlace.Reset();
        }
        m_oleObject->Close(OLECLOSE_NOSAVE);
        m_oleObject->SetClientSite(nullptr);
        m_oleObject.Reset();
        if (m_site) {
            m_site->detach();
            m_site.Reset();
        }
        m_active = false;
        if (m_window) {
            const HWND window = m_window;
            m_window = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            if (!m_windowGoing)
                DestroyWindow(window);
        }
    }

private:
    // Penvox1's rectangle to the control, which is in place; nothing when it is not (any more).
    void giveRectangle() noexcept
    {
        m_rectangleOwed = false;
        if (!m_inPlace)
            return;
        RECT rectangle{0, 0, m_geometry.width, m_geometry.height};
        const ControlCall call;
        m_givingRectangle = true;
        m_inPlace->SetObjectRects(&rectangle, &rectangle);
        m_givingRectangle = false;
    }

    static LRESULT CALLBACK siteProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return windowEntry([&] {
            auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            // The window closing destroys its children: the control is deactivated then, while
            // its own window still exists.
            if (message == WM_DESTROY && self) {
                self->m_windowGoing = true;
                self->close();
            }
            // Each site window holds its class from its creation to its last message.
            if (message == WM_NCDESTROY)
                siteClass().release();
            if (message != kGiveRectangle)
                return DefWindowProcW(window, message, wParam, lParam);
            if (self) {
                self->m_rectanglePosted = false;
                // Inside a call into a control (one that pumps messages), it waits for the return.
                if (self->m_rectangleOwed && !ControlCall::onStack())
                    self->giveRectangle();
            }
            return LRESULT(0);
        });
    }

    static WindowClass& siteClass()
    {
        static WindowClass shared(L"PickupOleSite", {&Impl::siteProcedure, 0, IDC_ARROW});
        return shared;
    }

    void createWindow(HWND parent)
    {
        try {
            siteClass().acquire();
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(std::string("the pad control's site window: ") + e.what());
        }
        m_window = CreateWindowExW(0, siteClass().name(), L"Penvox1", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                   m_geometry.x, m_geometry.y, m_geometry.width, m_geometry.height, parent, nullptr,
                                   WindowClass::module(), nullptr);
        if (!m_window) {
            const DWORD error = GetLastError();
            siteClass().release();
            throw std::runtime_error("cannot create the pad control's site window: " + describeHResult(HRESULT_FROM_WIN32(error)));
        }
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    void activate(HWND parent)
    {
        createWindow(parent);
        const ControlCall call;
        m_site = makeComObject<Site>(this);

        DWORD misc = 0;
        m_oleObject->GetMiscStatus(DVASPECT_CONTENT, &misc);
        ComPtr<IPersistStreamInit> persist;
        m_control.As(&persist);
        // A new control is initialised as a form would: with its client site first when it
        // asks for that, else before.
        if (misc & OLEMISC_SETCLIENTSITEFIRST)
            setClientSite();
        if (persist) {
            const HRESULT hr = persist->InitNew();
            if (FAILED(hr) && hr != E_UNEXPECTED)   // E_UNEXPECTED: already initialised
                throw std::runtime_error("the pad control refused to initialise (InitNew): " + describeHResult(hr));
        }
        if (!(misc & OLEMISC_SETCLIENTSITEFIRST))
            setClientSite();
        m_oleObject->SetHostNames(L"pickup-demo", L"Penvox1");
        SIZEL extent = himetric(m_geometry.width, m_geometry.height);
        m_oleObject->SetExtent(DVASPECT_CONTENT, &extent);

        RECT position{0, 0, m_geometry.width, m_geometry.height};
        const HRESULT hr = m_oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, m_window, &position);
        if (FAILED(hr))
            throw std::runtime_error("the pad control did not activate in place: " + describeHResult(hr));
        if (!m_active)
            throw std::runtime_error("the pad control did not activate in place (it never told its site)");
        m_control.As(&m_inPlace);
    }

    void setClientSite()
    {
        const HRESULT hr = m_oleObject->SetClientSite(m_site.Get());
        if (FAILED(hr))
            throw std::runtime_error("the pad control refused its client site: " + describeHResult(hr));
    }

    ComPtr<IUnknown> m_control;
    ComPtr<IDispatch> m_dispatch;
    ComPtr<IOleObject> m_oleObject;
    ComPtr<IOleInPlaceObject> m_inPlace;
    ComPtr<Site> m_site;
    Geometry m_geometry;
    HWND m_window = nullptr;
    bool m_active = false;
    bool m_closed = false;
    bool m_windowGoing = false;
    bool m_rectangleOwed = false;      // the control asked for a rectangle, not given yet
    bool m_rectanglePosted = false;    // kGiveRectangle is on its way
    bool m_givingRectangle = false;    // SetObjectRects of ours on the stack
};

OleInPlaceHost::OleInPlaceHost(const std::string& progId, void* parentWindow, Geometry geometry)
    : m_impl(std::make_unique<Impl>(createControl(progId), static_cast<HWND>(parentWindow), geometry))
{
}

OleInPlaceHost::OleInPlaceHost(IUnknown* control, void* parentWindow, Geometry geometry)
    : m_impl(std::make_unique<Impl>(ComPtr<IUnknown>(control), static_cast<HWND>(parentWindow), geometry))
{
}

OleInPlaceHost::~OleInPlaceHost() = default;

IDispatch* OleInPlaceHost::dispatch() const { return m_impl->dispatch(); }
bool OleInPlaceHost::isHosted() const { return m_impl->isHosted(); }
bool OleInPlaceHost::isActive() const { return m_impl->isActive(); }
void* OleInPlaceHost::siteWindow() const { return m_impl->siteWindow(); }
void OleInPlaceHost::setGeometry(Geometry geometry) { m_impl->setGeometry(geometry); }
void OleInPlaceHost::close() { m_impl->close(); }

} // namespace win
