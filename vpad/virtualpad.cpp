#include "vpad/virtualpad.h"

#include "pad/padcontract.h"
#include "pad/picturetable.h"
#include "pad/tracetext.h"
#include "sim/simulatedpad.h"
#include "vpad/calllog.h"
#include "vpad/dispatchbinder.h"
#include "vpad/displaywindows.h"
#include "vpad/identity.h"
#include "vpad/module.h"
#include "vpad/qthost.h"
#include "vpad/settings.h"
#include "win/comentry.h"
#include "win/comerror.h"
#include "win/comobject.h"
#include "win/comvalue.h"
#include "win/connectionpointenumerator.h"
#include "win/messagewindow.h"
#include "win/olecontrolbase.h"
#include "win/typeinfo.h"
#include "win/variantconversion.h"

#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <simulatedpad_h.h>   // widl's, from the build folder

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <variant>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

using Microsoft::WRL::ComPtr;

namespace vpad {

namespace {

constexpr UINT kPostedEvent = WM_APP + 1;
// Where the pixels of a host's bitmap are put for the device. Only the table's value pictures
// can be replaced, and a host's bitmap is drawn the moment it is read, so one of them serves
// every DrawBitmap: the first. (The virtual pad's device draws no value picture of its own: a
// host sends each as a bitmap.)
constexpr std::int32_t kReceivedPicture = pad::PictureTable::kPNumbers;
// The most pixels a host's bitmap may have. The device reduces a picture whole before it crops
// it, so a bitmap is read whole, as 32-bit pixels: 64 MiB at this bound, where a bitmap of any
// size would take what the machine has. No picture of the demo comes near it (the display is
// 320 x 240).
constexpr int kMostBitmapSide = 4096;
constexpr std::int64_t kMostBitmapPixels = std::int64_t(kMostBitmapSide) * kMostBitmapSide;
constexpr std::int64_t kTestClockStepMs = 5;
// A control that lives in place (as its registration's MiscStatus says), first shown the size of
// the display's 320 x 240 at 96 dpi, in HIMETRIC.
constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT
                              | OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE;
constexpr SIZEL kDisplayExtent{8467, 6350};

const char* kindText(INVOKEKIND kind) { return kind == INVOKE_FUNC ? "call" : kind == INVOKE_PROPERTYGET ? "get" : "put"; }

ComPtr<ITypeInfo> typeInfo(const GUID& guid, const char* what)
{
    ComPtr<ITypeInfo> info;
    const HRESULT hr = typeInfoOf(guid, &info);
    if (FAILED(hr))
        throw std::runtime_error(std::string("the virtual pad cannot read the type information of ") + what + ": " + win::describeHResult(hr));
    return info;
}

std::vector<Member> membersOf(ITypeInfo& info)
{
    std::vector<Member> members;
    const HRESULT hr = win::forEachFunction(info, [&members](const FUNCDESC& function) {
        Member member;
        member.memid = function.memid;
        member.kind = function.invkind;
        for (SHORT i = 0; i < function.cParams; ++i)
            member.parameters.push_back(function.lprgelemdescParam[i].tdesc.vt);
        member.answer = function.elemdescFunc.tdesc.vt;
        member.row = pad::findContractRow(int(function.memid));
        if (member.row)
            members.push_back(std::move(member));
    });
    if (FAILED(hr))
        throw std::runtime_error("the virtual pad cannot read its members: " + win::describeHResult(hr));
    return members;
}

std::vector<DISPID> eventDispidsOf(ITypeInfo& info)
{
    std::vector<DISPID> dispids;
    const HRESULT hr = win::forEachFunction(info, [&dispids](const FUNCDESC& function) { dispids.push_back(function.memid); });
    if (FAILED(hr))
        throw std::runtime_error("the virtual pad cannot read its events: " + win::describeHResult(hr));
    return dispids;
}

// The pixels of a GDI bitmap, top row first. An I4 handle is sign-extended, as the system widens
// a handle that crossed as a long. Refused (as the device refuses, naming the call's id) when the
// handle names no bitmap that can be read, or one past the bound.
QImage readBitmap(int id, std::int32_t handle)
{
    const auto bitmap = reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(handle));
    BITMAP info{};
    if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP || GetObjectW(bitmap, sizeof info, &info) != sizeof info
        || info.bmWidth <= 0 || info.bmHeight <= 0)
        throw pad::RefusedCall(id, "no picture with handle " + std::to_string(handle));
    if (std::int64_t(info.bmWidth) * info.bmHeight > kMostBitmapPixels) {
        throw pad::RefusedCall(id, "the bitmap is " + std::to_string(info.bmWidth) + " x " + std::to_string(info.bmHeight)
                                       + " pixels, more than the " + std::to_string(kMostBitmapPixels) + " ("
                                       + std::to_string(kMostBitmapSide) + " x " + std::to_string(kMostBitmapSide) + ") the pad takes");
    }
    QImage image(info.bmWidth, info.bmHeight, QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = info.bmWidth;
    format.bmiHeader.biHeight = -info.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, UINT(info.bmHeight), image.bits(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != info.bmHeight)
        throw pad::RefusedCall(id, "no picture with handle " + std::to_string(handle));
    // GetDIBits leaves the fourth byte 0; the format wants it opaque.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return image;
}

// The sinks connected to the pad's events, in the order they came.
class EventSinks {
public:
    HRESULT advise(IUnknown* sink, DWORD* cookie)
    {
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = 0;
        // A sink answers the events interface; a script's sink may answer only IDispatch.
        ComPtr<IDispatch> connected;
        if (FAILED(sink->QueryInterface(DIID__DSimulatedPadEvents, reinterpret_cast<void**>(connected.GetAddressOf())))
            && FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(connected.ReleaseAndGetAddressOf()))))
            return CONNECT_E_CANNOTCONNECT;
        if (!connected)
            return CONNECT_E_CANNOTCONNECT;
        m_sinks.emplace_back(m_lastCookie + 1, std::move(connected));
        *cookie = ++m_lastCookie;
        return S_OK;
    }
    HRESULT unadvise(DWORD cookie)
    {
        const auto found = std::find_if(m_sinks.begin(), m_sinks.end(), [cookie](const auto& s) { return s.first == cookie; });
        if (found == m_sinks.end())
            return CONNECT_E_NOCONNECTION;
        const ComPtr<IDispatch> going = std::move(found->second);   // released after the list is whole again
        m_sinks.erase(found);
        return S_OK;
    }
    // A copy: a sink may connect or disconnect while it is being called.
    std::vector<ComPtr<IDispatch>> sinks() const
    {
        std::vector<ComPtr<IDispatch>> out;
        for (const auto& [cookie, sink] : m_sinks)
            out.push_back(sink);
        return out;
    }
    void disconnectAll()
    {
        const auto going = std::move(m_sinks);   // released once the list is empty
        m_sinks.clear();
    }

private:
    DWORD m_lastCookie = 0;
    std::vector<std::pair<DWORD, ComPtr<IDispatch>>> m_sinks;
};

// The connection point of the events interface: made when a host first asks for it, and holding
// the pad while a host holds it, as a point that is part of the object would. The pad knows it
// (to hand out the same one) until it goes.
class EventPoint final : public win::ComObject<EventPoint, IConnectionPoint> {
public:
    EventPoint(IConnectionPointContainer* container, EventSinks& sinks, EventPoint*& known)
        : m_container(container)
        , m_sinks(sinks)
        , m_known(known)
    {
    }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = DIID__DSimulatedPadEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        if (!container)
            return E_POINTER;
        return m_container.CopyTo(container);
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override
    {
        return win::comEntry([&] { return m_sinks.advise(sink, cookie); });
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override { return m_sinks.unadvise(cookie); }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override
    {
        if (connections)
            *connections = nullptr;
        return E_NOTIMPL;
    }

private:
    friend ComObject;
    ~EventPoint() { m_known = nullptr; }

    ComPtr<IConnectionPointContainer> m_container;   // the pad: its sinks live as long
    EventSinks& m_sinks;
    EventPoint*& m_known;
};

// ObjectUse comes first: it is made before and goes after every Qt object of the pad.
class VirtualPad final : private ObjectUse,
                         public win::ComObject<VirtualPad, IDispatch, IProvideClassInfo2, IConnectionPointContainer,
                                               win::OleObjectBase, win::OleInPlaceObjectBase, win::OleInPlaceActiveObjectBase,
                                               win::ViewObjectBase> {
public:
    explicit VirtualPad(const Settings& settings)
        : m_testClock(settings.testClock)
        , m_dispatchInfo(typeInfo(DIID__DSimulatedPad, "_DSimulatedPad"))
        , m_members(membersOf(*m_dispatchInfo.Get()))
        , m_eventDispids(eventDispidsOf(*typeInfo(DIID__DSimulatedPadEvents, "_DSimulatedPadEvents").Get()))
    {
        describe(CLSID_SimulatedPad, kMiscStatus, kDisplayExtent);
        if (settings.logPath)
            m_log = std::make_unique<CallLog>(*settings.logPath);
        m_pad.setEventSink([this](int index) { m_eventWindow.post(kPostedEvent, WPARAM(index)); });
        m_displayObserver = m_pad.addDisplayObserver([this](const QRect&) {
            if (IAdviseSink* sink = viewAdviseSink())
                sink->OnViewChange(DVASPECT_CONTENT, -1);
        });
    }

    // The dispatch interface by its own IID too.
    void* queryExtra(REFIID riid) { return riid == DIID__DSimulatedPad ? static_cast<IDispatch*>(this) : nullptr; }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        return m_dispatchInfo.CopyTo(info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (riid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        // The system's lookup reads every name and writes every id without a look first.
        if (!names || !ids || std::any_of(names, names + count, [](LPOLESTR name) { return !name; }))
            return E_POINTER;
        return DispGetIDsOfNames(m_dispatchInfo.Get(), names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* error, UINT* argErr) override
    {
        // The log and the device may run out of memory.
        return win::comEntry([&] { return invoke(id, riid, flags, params, result, error, argErr); });
    }

    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        return typeInfoOf(CLSID_SimulatedPad, info);
    }
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override
    {
        if (!guid)
            return E_POINTER;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
            return E_INVALIDARG;
        *guid = DIID__DSimulatedPadEvents;
        return S_OK;
    }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        return win::comEntry([&] {
            // The enumerator holds the point, which holds the pad.
            const ComPtr<EventPoint> point = eventPoint();
            return win::ConnectionPointEnumerator::make(point.Get(), {point.Get()}, points);
        });
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (riid != DIID__DSimulatedPadEvents)
            return CONNECT_E_NOCONNECTION;
        return win::comEntry([&] {
            *point = eventPoint().Detach();
            return S_OK;
        });
    }

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override
    {
        if (!site && m_view)
            deactivate();
        m_site = site;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override
    {
        if (!site)
            return E_POINTER;
        return m_site ? m_site.CopyTo(site) : (*site = nullptr, S_OK);
    }
    HRESULT STDMETHODCALLTYPE Close(DWORD) override
    {
        if (m_view)
            deactivate();
        // A host closing the control puts its device away: the pad's own window goes (it is no
        // window of the host's, which would take it along), and a call the host still makes while
        // it closes (handing the pad back) opens none; an activation again does.
        m_padWindow.reset();
        m_closed = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) override
    {
        switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE:
            break;
        case OLEIVERB_HIDE:
            if (m_view)
                deactivate();
            return S_OK;
        default:
            return OLEOBJ_S_INVALIDVERB;
        }
        if (m_view)
            return S_OK;
        return win::comEntry([&] { return activate(site ? site : m_site.Get()); }, E_FAIL);
    }
    // IOleWindow, for the in-place object and the active object alike
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_view ? m_view->handle() : nullptr;
        return *window ? S_OK : E_FAIL;
    }

    // IOleInPlaceObject
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override
    {
        if (m_view)
            deactivate();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT) override
    {
        if (!position)
            return E_POINTER;
        // The clip rectangle is not used. Before activation there is nothing to move, and activate
        // asks the site for the position itself.
        if (m_view)
            m_view->move(*position);
        return S_OK;
    }

    // IViewObject2
    HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                                   BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override
    {
        if (aspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        if (!dc || !bounds)
            return E_INVALIDARG;
        return win::comEntry(
            [&] {
                drawDisplay(dc, RECT{bounds->left, bounds->top, bounds->right, bounds->bottom}, m_pad);
                return S_OK;
            },
            E_FAIL);
    }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override
    {
        return OleObjectBase::GetExtent(aspect, size);
    }

private:
    friend ComObject;

    // The count is 0 here, guarded by the kit: a host called back from here (its site's
    // OnInPlaceDeactivate, a sink's release) may take a reference and drop it again.
    ~VirtualPad()
    {
        m_sinks.disconnectAll();
        if (m_view)
            deactivate();
        m_padWindow.reset();
        m_pad.removeDisplayObserver(m_displayObserver);
        m_pad.setEventSink({});
    }

    // The events' connection point: the one a host holds, else a new one.
    ComPtr<EventPoint> eventPoint()
    {
        if (m_eventPoint)
            return ComPtr<EventPoint>(m_eventPoint);
        ComPtr<EventPoint> point = win::makeComObject<EventPoint>(this, m_sinks, m_eventPoint);
        m_eventPoint = point.Get();
        return point;
    }

    // The device's event, as the host's loop brings it: to every sink connected now.
    void fire(int index)
    {
        if (index < 0 || std::size_t(index) >= m_eventDispids.size())
            return;
        const ComPtr<IDispatch> alive(static_cast<IDispatch*>(this));   // a sink may release the pad
        writeLog(pad::formatEvent(index));
        for (const ComPtr<IDispatch>& sink : m_sinks.sinks()) {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            sink->Invoke(m_eventDispids[std::size_t(index)], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                         nullptr, nullptr);
        }
    }

    void writeLog(const std::string& line)
    {
        if (m_log)
            m_log->write(line);
    }

    HRESULT refuse(DISPID id, WORD flags, const DISPPARAMS* params, const Refusal& refusal, UINT* argErr)
    {
        writeLog(refusalText(id, flags, params, refusal.message));
        if (argErr && refusal.argErr)
            *argErr = *refusal.argErr;
        return refusal.hr;
    }

    // One crossing: bound to a member with the pad's arguments (vpad/dispatchbinder.h), run on
    // the device, answered and logged; a refusal of either is logged and answered as such.
    HRESULT invoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* error, UINT* argErr)
    {
        if (riid != IID_NULL)
            return refuse(id, flags, params, {DISP_E_UNKNOWNINTERFACE, "riid is not IID_NULL", std::nullopt}, argErr);
        Binding binding = bindCall(m_members, id, flags, params);
        if (const Refusal* refusal = std::get_if<Refusal>(&binding))
            return refuse(id, flags, params, *refusal, argErr);
        BoundCall& call = std::get<BoundCall>(binding);
        pad::Result answer;
        try {
            answer = run(call);
        } catch (const pad::RefusedCall& refused) {
            win::fillExcepInfo(error, kProgId, refused.why(), CTL_E_ILLEGALFUNCTIONCALL, L"the pad refused the call");
            return refuse(id, flags, params, {DISP_E_EXCEPTION, refused.why(), std::nullopt}, argErr);
        }
        win::Variant answered;
        if (answer)
            win::toVariant(*answer, *answered);
        writeLog(crossingText(kindText(call.member->kind), id, flags, *params, answer ? answered.get() : nullptr));
        if (result)
            *result = answered.release();   // VT_EMPTY for no answer
        return S_OK;
    }

    // A bound call on the device, a host's bitmap read into the table first. The pad's window
    // opens with the first call, and shows again when the host makes the pad active.
    pad::Result run(BoundCall& call)
    {
        const pad::ContractRow& row = *call.member->row;
        const pad::ArgTypes types = row.argumentsOf(call.kind);
        for (std::size_t i = 0; i < call.args.size() && i < types.size(); ++i) {
            if (types[i] == pad::ArgType::BitmapHandle)
                call.args[i] = receivedPicture(row.id, std::get<std::int32_t>(call.args[i]));
        }
        openPadWindow(nullptr);
        pad::Result answer = m_pad.invoke(row.id, call.kind, call.args);
        if (row.operation == pad::Operation::PadActive && std::get<std::int16_t>(call.args[0]) == 1 && m_padWindow
            && !m_padWindow->visible())
            m_padWindow->show();
        return answer;
    }

    // The handle the device is given for a host's bitmap: the slot its pixels were put in.
    std::int32_t receivedPicture(int id, std::int32_t native)
    {
        m_pictures.replace(kReceivedPicture, readBitmap(id, native));
        return kReceivedPicture;
    }

    // The pad's own window: made and shown the first time. No window owns it, the host's
    // neither: beside is the host's window it is placed beside, null when not hosted.
    void openPadWindow(HWND beside)
    {
        if (m_padWindow || m_closed)
            return;
        m_padWindow = std::make_unique<PadWindow>(m_pad, beforePenSample(), beside);
        m_padWindow->show();
    }

    BeforePenSample beforePenSample()
    {
        // The windows keep this function and it uses the pad, so they must not outlive it. It is
        // the only place the test clock moves: the first sample is at 5 ms, the second at 10, and
        // whatever happens between them has the same time.
        return [this] {
            if (m_testClock)
                m_testTime += kTestClockStepMs;
        };
    }

    std::int64_t now() const
    {
        if (m_testClock)
            return m_testTime;
        // Milliseconds since the pad was made, from a clock that does not jump when the system's
        // time is changed.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_created).count();
    }

    HRESULT activate(IOleClientSite* clientSite)
    {
        ComPtr<IOleInPlaceSite> site;
        if (!clientSite || FAILED(clientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(site.GetAddressOf()))))
            return E_NOINTERFACE;
        if (site->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        site->OnInPlaceActivate();
        HWND parent = nullptr;
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> document;
        RECT position{}, clip{};
        OLEINPLACEFRAMEINFO frameInfo{};
        frameInfo.cb = sizeof frameInfo;
        if (FAILED(site->GetWindow(&parent)) || !parent
            || FAILED(site->GetWindowContext(&frame, &document, &position, &clip, &frameInfo))) {
            site->OnInPlaceDeactivate();
            return E_FAIL;
        }
        m_closed = false;
        try {
            m_view = std::make_unique<InPlaceView>(m_pad, beforePenSample(), parent, position);
            openPadWindow(GetAncestor(parent, GA_ROOT));
        } catch (...) {
            m_view.reset();
            site->OnInPlaceDeactivate();
            throw;
        }
        m_inPlaceSite = std::move(site);
        return S_OK;
    }

    void deactivate()
    {
        m_view.reset();
        // The member is emptied before the site is called, so if the host deactivates again from
        // inside that call, it finds nothing left to announce.
        if (const ComPtr<IOleInPlaceSite> site = std::move(m_inPlaceSite))
            site->OnInPlaceDeactivate();
    }

    const bool m_testClock;
    std::int64_t m_testTime = 0;
    const std::chrono::steady_clock::time_point m_created = std::chrono::steady_clock::now();
    ComPtr<ITypeInfo> m_dispatchInfo;
    std::vector<Member> m_members;
    std::vector<DISPID> m_eventDispids;   // by event index
    std::unique_ptr<CallLog> m_log;
    EventSinks m_sinks;
    EventPoint* m_eventPoint = nullptr;   // while a host holds it
    // The device's events wait here for the host's message loop, never raised inside a call.
    win::MessageWindow m_eventWindow{[this](UINT message, WPARAM index, LPARAM) {
        if (message == kPostedEvent)
            fire(int(index));
    }};
    pad::PictureTable m_pictures;
    sim::SimulatedPad m_pad{m_pictures, [this] { return now(); }};
    int m_displayObserver = 0;

    ComPtr<IOleClientSite> m_site;
    ComPtr<IOleInPlaceSite> m_inPlaceSite;
    bool m_closed = false;   // by its host, until activated again
    // The views hold the device: they go before it.
    std::unique_ptr<PadWindow> m_padWindow;
    std::unique_ptr<InPlaceView> m_view;
};

// The reason a host gets for a pad that could not be made: in the thread's error info, and on
// the standard error for a host that shows none.
void reportCreationFailure(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", win::utf16ToWtf8(kProgId).c_str(), why.c_str());
    std::fflush(stderr);
    ComPtr<ICreateErrorInfo> created;
    if (FAILED(CreateErrorInfo(&created)))
        return;
    EXCEPINFO said{};
    win::fillExcepInfo(&said, kProgId, why, E_FAIL, L"the virtual pad could not be made");
    created->SetSource(said.bstrSource);
    created->SetDescription(said.bstrDescription);
    SysFreeString(said.bstrSource);
    SysFreeString(said.bstrDescription);
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(created.As(&info)))
        SetErrorInfo(0, info.Get());
}

} // namespace

HRESULT createVirtualPad(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return win::comEntry([&] {
        try {
            return win::makeComObject<VirtualPad>(readSettings())->QueryInterface(riid, object);
        } catch (const WrongThread& wrong) {
            reportCreationFailure(wrong.what());
            return RPC_E_WRONG_THREAD;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            reportCreationFailure(e.what());
            return E_FAIL;
        }
    });
}

} // namespace vpad
