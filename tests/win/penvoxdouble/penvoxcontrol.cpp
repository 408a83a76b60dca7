// The pad control double: an in-process COM object that stands where "PENVOXLib.Penvox" stands
// and is stricter than any real control. Its IDispatch answers the contract's ids only, each
// with its one kind, exact arity and exact VARTYPE of every argument (an empty text must be an
// empty BSTR, a bitmap must be a GDI bitmap it can read back), and refuses anything else with
// the HRESULT a real control gives. It writes every crossing it receives, and every event it
// fires, in the trace grammar. Its events are those of its type library (penvoxdouble.idl),
// whose dispids are not their indices; it fires them inside a call or from the message queue
// as the side channel asks. It implements IOleObject and IOleInPlaceObject far enough to be
// hosted: activated in place in the window its site gives, deactivated on request. With a
// script from the environment it plays a customer's touches itself, and refuses the calls the
// script names (environment.h).
#include "tests/win/penvoxdouble/answers.h"
#include "tests/win/penvoxdouble/contract.h"
#include "tests/win/penvoxdouble/doublestate.h"
#include "tests/win/penvoxdouble/environment.h"
#include "tests/win/penvoxdouble/geometrylog.h"
#include "tests/win/penvoxdouble/latebinding.h"
#include "tests/win/penvoxdouble/pixelhash.h"
#include "tests/win/penvoxdouble/shapes.h"

#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "files/utf16.h"
#include "pad/tracetext.h"
#include "win/comentry.h"
#include "win/comobject.h"
#include "win/comvalue.h"
#include "win/connectionpointenumerator.h"
#include "win/messagewindow.h"
#include "win/olecontrolbase.h"
#include "win/typeinfo.h"
#include "win/windowclass.h"

#include <windows.h>
#undef DrawText
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include "penvoxdouble_h.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace penvoxdouble {

namespace {

constexpr DISPID kSignatureData = static_cast<DISPID>(Id::SignatureData);
constexpr UINT kPostedIndex = WM_APP + 1;
constexpr UINT kPostedDispid = WM_APP + 2;
constexpr UINT kPostedStep = WM_APP + 3;
// What it tells a host of itself: its OLE misc status and first extent (HIMETRIC).
constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT | OLEMISC_RECOMPOSEONRESIZE;
constexpr SIZEL kExtent{7223, 4260};
// How many SetObjectRects may run inside each other before a control asking for another
// rectangle (kPenvoxDoubleAsksForRectangle) stops asking.
constexpr int kDeepestPlacement = 16;

// Loads the type library out of the DLL's own file, once, and keeps it for the life of the
// process. REGKIND_NONE keeps the load from writing to the registry. A failed load is remembered
// as null too, so callers test the pointer before they use it.
ITypeLib* typeLibrary()
{
    static ITypeLib* library = [] {
        ITypeLib* loaded = nullptr;
        const std::wstring path = modulePath();
        LoadTypeLibEx(path.c_str(), REGKIND_NONE, &loaded);
        return loaded;
    }();
    return library;
}

// The interface of the control's default source, by the flags it was made with.
const IID& eventsInterface(int flags)
{
    // The first matching flag wins: custom before dual, dual before more. The connection point,
    // GetGUID, GetClassInfo and the list of dispids all take the interface from here, which keeps
    // them agreed on one IID.
    if (flags & kPenvoxDoubleCustomEvents)
        return kCustomEventsIid;
    if (flags & kPenvoxDoubleDualEvents)
        return kDualEventsIid;
    if (flags & kPenvoxDoubleMoreEvents)
        return DIID__DPenvoxMoreEvents;
    return DIID__DPenvoxEvents;
}

// The event dispids by index, as the type library declares them.
std::vector<DISPID> eventDispids(const IID& iid)
{
    std::vector<DISPID> dispids;
    ComPtr<ITypeInfo> events;
    if (typeLibrary() && SUCCEEDED(typeLibrary()->GetTypeInfoOfGuid(iid, &events)))
        win::forEachFunction(*events.Get(), [&](const FUNCDESC& function) { dispids.push_back(function.memid); });
    return dispids;
}

// The window the double is active in: a plain child of the site's window.
win::WindowClass& controlWindowClass()
{
    static win::WindowClass shared(L"PenvoxDoubleControl", {DefWindowProcW});
    return shared;
}

// A line goes to two places: the log in memory, which PenvoxDoubleReadLog copies out and
// PenvoxDoubleClearLog empties, and appendToLogFile.
void logLine(const std::string& line)
{
    state().log += line;
    state().log += '\n';
    appendToLogFile(line);
}

// A bitmap crosses as its GDI handle in a VT_I4, so its VARTYPE alone does not tell it from a
// number; readBitmap makes that check later.
VARTYPE expectedType(Type type)
{
    switch (type) {
    case Type::I2: return VT_I2;
    case Type::S: return VT_BSTR;
    case Type::I4:
    case Type::Bitmap: return VT_I4;
    }
    return VT_EMPTY;
}

// Fills out without clearing it first, so it must hold nothing that needs freeing. The number is
// narrowed to the VARTYPE asked for: 65537 as VT_I2 becomes 1. A BSTR made here belongs to whoever
// receives the VARIANT.
void answerVariant(const Answer& answer, VARIANT& out)
{
    if (realVariant(answer, out))
        return;
    VariantInit(&out);
    V_VT(&out) = answer.vartype;
    switch (answer.vartype) {
    case VT_I2: V_I2(&out) = SHORT(answer.number); break;
    case VT_I4: V_I4(&out) = LONG(answer.number); break;
    case VT_BOOL: V_BOOL(&out) = answer.number ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_I1: V_I1(&out) = CHAR(answer.number); break;
    case VT_UI1: V_UI1(&out) = BYTE(answer.number); break;
    case VT_UI2: V_UI2(&out) = USHORT(answer.number); break;
    case VT_UI4: V_UI4(&out) = ULONG(answer.number); break;
    case VT_INT: V_INT(&out) = INT(answer.number); break;
    case VT_UINT: V_UINT(&out) = UINT(answer.number); break;
    case VT_I8: V_I8(&out) = LONGLONG(answer.number); break;
    case VT_R8: V_R8(&out) = double(answer.number); break;
    case VT_DATE: V_DATE(&out) = double(answer.number); break;
    case VT_ERROR: V_ERROR(&out) = SCODE(answer.number); break;
    case VT_BSTR:
        // A null BSTR and an empty one are different answers here. The length is passed along, so
        // null characters inside the text survive.
        V_BSTR(&out) = answer.nullText ? nullptr : SysAllocStringLen(answer.text.data(), UINT(answer.text.size()));
        break;
    default: V_VT(&out) = answer.vartype; break;   // VT_EMPTY, VT_NULL: no payload
    }
}

// How the answer reads in the log: in the trace grammar where the seam has the type, else by
// its VARTYPE number, which no trace of the adapter's can contain.
std::string answerText(const Answer& answer)
{
    if (answer.real)
        return realAnswerText(answer);
    switch (answer.vartype) {
    case VT_EMPTY: return {};
    case VT_I2: return " -> " + pad::formatValue(std::int16_t(answer.number));
    case VT_I4: return " -> " + pad::formatValue(std::int32_t(answer.number));
    case VT_BSTR:
        return " -> " + pad::formatValue(unicode::utf16ToWtf8(answer.text));
    default: return " -> VARTYPE" + std::to_string(answer.vartype) + ":" + std::to_string(answer.number);
    }
}

class PenvoxControl;

// A connection point of the control, which owns it. One that a client still holds once the
// control has gone has let go of its sinks and answers that it has no container.
class Point final : public win::ComObject<Point, IConnectionPoint> {
public:
    Point(PenvoxControl& owner, const IID& iid, bool events)
        : m_owner(&owner)
        , m_iid(iid)
        , m_events(events)
    {
    }

    // The control is going: every sink is let go.
    void detach()
    {
        m_owner = nullptr;
        for (const auto& [cookie, sink] : std::exchange(m_sinks, {})) {
            if (m_events)
                --state().sinks;
            sink->Release();
        }
    }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = m_iid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        if (!m_owner)
            return E_UNEXPECTED;
        return win::comEntry([&] {
            // Stricter than needed: the sink must answer the connection's own interface.
            ComPtr<IUnknown> connected;
            if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(connected.GetAddressOf()))) || !connected)
                return CONNECT_E_CANNOTCONNECT;
            m_sinks.emplace_back(m_lastCookie + 1, connected.Get());
            connected.Detach();   // the list's reference now
            *cookie = ++m_lastCookie;
            if (m_events)
                ++state().sinks;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        const auto found = std::find_if(m_sinks.begin(), m_sinks.end(), [cookie](const auto& s) { return s.first == cookie; });
        if (found == m_sinks.end())
            return CONNECT_E_NOCONNECTION;
        IUnknown* sink = found->second;
        m_sinks.erase(found);
        if (m_events)
            --state().sinks;
        sink->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override
    {
        if (connections)
            *connections = nullptr;
        return E_NOTIMPL;
    }

    // The event sinks, each with a reference for the caller: a sink may disconnect while it is
    // being called.
    std::vector<IDispatch*> sinks() const
    {
        std::vector<IDispatch*> out;
        for (const auto& [cookie, sink] : m_sinks) {
            sink->AddRef();
            out.push_back(static_cast<IDispatch*>(sink));   // what QueryInterface(dispinterface) gave
        }
        return out;
    }

private:
    friend ComObject;
    ~Point() { detach(); }

    PenvoxControl* m_owner;
    IID m_iid;
    bool m_events;
    DWORD m_lastCookie = 0;
    std::vector<std::pair<DWORD, IUnknown*>> m_sinks;   // each with its reference
};

class PenvoxControl final : public win::ComObject<PenvoxControl, IDispatch, IProvideClassInfo2, IConnectionPointContainer,
                                                  win::OleObjectBase, win::OleInPlaceObjectBase> {
public:
    // Throws what making its connection points and its message window throws.
    PenvoxControl(int flags, std::vector<Posted> script)
        : m_flags(flags & kPenvoxDoubleNoTypeInfo ? flags | kPenvoxDoubleNoClassInfo : flags)
        , m_dispids(eventDispids(eventsInterface(m_flags)))
        , m_propertyNotify(win::makeComObject<Point>(*this, IID_IPropertyNotifySink, false))
        , m_events(win::makeComObject<Point>(*this, eventsInterface(m_flags), true))
        , m_eventWindow([this](UINT message, WPARAM wParam, LPARAM) { posted(message, wParam); })
        , m_script(std::move(script))
    {
        describe(CLSID_Penvox, kMiscStatus, kExtent);
        // The refusals ahead of the customer's first move hold from the start.
        while (m_firstPosted < m_script.size() && m_script[m_firstPosted].setsUp())
            play(m_firstPosted++);
        state().eventWindows.push_back(m_eventWindow.handle());
        ++state().instances;
        state().hosting = PenvoxDoubleHosting{0, 0, -1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
    }

    // What comes from its message queue: posted events and the script's steps.
    void posted(UINT message, WPARAM wParam)
    {
        if (message == kPostedIndex)
            fire(int(wParam));
        else if (message == kPostedDispid)
            fireDispid(DISPID(LONG(wParam)));
        else if (message == kPostedStep)
            play(std::size_t(wParam));
    }

    // The modes that lack an interface withhold it; the rest answers from the table.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        const bool withheld = ((riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2) && (m_flags & kPenvoxDoubleNoClassInfo))
                           || ((riid == IID_IOleObject || riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
                               && (m_flags & kPenvoxDoubleNoOleObject));
        if (withheld && object) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, object);
    }
    void* queryExtra(REFIID riid) { return riid == DIID__DPenvox ? static_cast<IDispatch*>(this) : nullptr; }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = (m_flags & kPenvoxDoubleNoTypeInfo) || !typeLibrary() ? 0 : 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        if ((m_flags & kPenvoxDoubleNoTypeInfo) || !typeLibrary())
            return E_NOTIMPL;
        return typeLibrary()->GetTypeInfoOfGuid(DIID__DPenvox, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* error, UINT* argErr) override
    {
        // Nothing thrown crosses COM, in the double either.
        return win::comEntry([&] { return invoke(id, riid, flags, params, result, error, argErr); });
    }

    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        // For these two event shapes the class information comes from shapeClassInfo, given the
        // same IID that GetGUID reports; the other modes take the coclass out of the type library.
        if (m_flags & (kPenvoxDoubleCustomEvents | kPenvoxDoubleDualEvents)) {
            *info = shapeClassInfo(eventsInterface(m_flags));
            return *info ? S_OK : E_FAIL;
        }
        return typeLibrary() ? typeLibrary()->GetTypeInfoOfGuid(CLSID_Penvox, info) : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override
    {
        if (!guid)
            return E_POINTER;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
            return E_INVALIDARG;
        *guid = eventsInterface(m_flags);
        return S_OK;
    }

    // IConnectionPointContainer: property notification first, as many controls list it, so
    // that a client which takes the first connection point for the events is caught.
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        return win::ConnectionPointEnumerator::make(unknown(), {m_propertyNotify.Get(), m_events.Get()}, points);
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (riid == eventsInterface(m_flags))
            *point = m_events.Get();
        else if (riid == IID_IPropertyNotifySink)
            *point = m_propertyNotify.Get();
        if (!*point)
            return CONNECT_E_NOCONNECTION;
        (*point)->AddRef();
        return S_OK;
    }

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override
    {
        return win::comEntry([&] {
            if (!site && m_active)
                deactivate();
            m_site = site;
            state().hosting.hasClientSite = site != nullptr;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override
    {
        if (!site)
            return E_POINTER;
        *site = m_site.Get();
        if (*site)
            (*site)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close(DWORD) override
    {
        return win::comEntry([&] {
            if (m_logsLifetime)
                logLine("close");
            fireWhileClosing();
            if (m_active)
                deactivate();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) override
    {
        if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW && verb != OLEIVERB_UIACTIVATE)
            return OLEOBJ_S_INVALIDVERB;
        // Stricter than needed: activation only through the site it was given.
        if (!m_site || (site && site != m_site.Get()))
            return E_UNEXPECTED;
        return win::comEntry([&] {
            fireWhilePlaced();
            return m_active ? S_OK : activate();
        });
    }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override
    {
        return win::comEntry([&] {
            fireWhilePlaced();
            return OleObjectBase::SetExtent(aspect, size);
        });
    }
    // No user type, where the base answers OLE_S_USEREG.
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR* name) override
    {
        if (name)
            *name = nullptr;
        return E_NOTIMPL;
    }

    // IOleInPlaceObject
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_window;
        return m_window ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override
    {
        return win::comEntry([&] {
            if (m_active)
                deactivate();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT) override
    {
        if (!position)
            return E_POINTER;
        return win::comEntry([&] { return place(*position); });
    }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }   // the base: INPLACE_E_NOTUNDOABLE

    HRESULT place(const RECT& position)
    {
        PenvoxDoubleHosting& hosting = state().hosting;
        ++hosting.placements;
        ++m_placing;
        hosting.deepestPlacement = std::max(hosting.deepestPlacement, m_placing);
        fireWhilePlaced();
        if (m_window) {
            MoveWindow(m_window, position.left, position.top, position.right - position.left, position.bottom - position.top, TRUE);
            recordRectangle(position);
        }
        if ((m_flags & kPenvoxDoubleAsksForRectangle) && m_inPlaceSite && m_placing < kDeepestPlacement) {
            const RECT wanted{position.left, position.top, position.right + 10, position.bottom + 10};
            m_inPlaceSite->OnPosRectChange(&wanted);
        }
        --m_placing;
        return S_OK;
    }

    // Takes an event's index, not its dispid. An index outside the list is dropped without a log
    // line. The line is written before the sinks run, so calls that a sink makes from its handler
    // follow it in the log.
    void fire(int index)
    {
        if (index < 0 || std::size_t(index) >= m_dispids.size())
            return;
        logLine(pad::formatEvent(index));
        fireDispid(m_dispids[std::size_t(index)]);
    }

    // The events the script raises inside every crossing of id.
    void fireDuring(DISPID id)
    {
        if (const auto found = m_raisedDuring.find(id); found != m_raisedDuring.end()) {
            const std::vector<int> now = found->second;   // a sink may change them meanwhile
            for (int index : now)
                fire(index);
        }
    }

    // What a closing control raises, by the side channel's and the script's say.
    void fireWhileClosing()
    {
        // Both lists are copied into one before anything fires, since a sink may add to them, and
        // neither is emptied. The side channel's events come ahead of the script's.
        std::vector<int> now = state().closingRaises;
        now.insert(now.end(), m_raisedWhileClosing.begin(), m_raisedWhileClosing.end());
        for (int index : now)
            fire(index);
    }

    // What a control raises as it is activated, sized and placed, by the same say.
    void fireWhilePlaced()
    {
        std::vector<int> now = state().placingRaises;
        now.insert(now.end(), m_raisedWhilePlaced.begin(), m_raisedWhilePlaced.end());
        for (int index : now)
            fire(index);
    }

    void fireDispid(DISPID dispid)
    {
        ++state().raising;
        for (IDispatch* sink : m_events->sinks()) {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
            sink->Release();
        }
        --state().raising;
    }

private:
    friend ComObject;
    ~PenvoxControl()
    {
        if (m_active)
            deactivate();
        m_propertyNotify->detach();
        m_events->detach();
        auto& windows = state().eventWindows;
        windows.erase(std::remove(windows.begin(), windows.end(), m_eventWindow.handle()), windows.end());
        --state().instances;
        if (m_logsLifetime)
            logLine("released");
    }

    // Logs the refusal and passes hr back, so that a check can refuse and return in one statement.
    HRESULT refuse(int id, HRESULT hr, const std::string& why)
    {
        logLine(pad::formatRefusal(id, why));
        return hr;
    }

    HRESULT exception(int id, EXCEPINFO* error, const std::string& why)
    {
        win::fillExcepInfo(error, kSource, why, DISP_E_EXCEPTION);
        return refuse(id, DISP_E_EXCEPTION, why);
    }

    HRESULT invoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* error, UINT* argErr)
    {
        if (riid != IID_NULL)
            return refuse(id, DISP_E_UNKNOWNINTERFACE, "riid must be IID_NULL");
        if (!params)
            return refuse(id, E_INVALIDARG, "no DISPPARAMS");
        const Binding binding = bindCrossing(id, flags, result != nullptr, m_flags & kPenvoxDoubleDeclaredOtherwise);
        if (!binding.operation)
            return refuse(id, DISP_E_MEMBERNOTFOUND, binding.why);
        const Operation* operation = binding.operation;
        const std::optional<Kind> kind = operation->kind;

        if (*kind == Kind::Put) {
            if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return refuse(id, DISP_E_PARAMNOTFOUND, "a put names its value DISPID_PROPERTYPUT");
        } else if (params->cNamedArgs != 0) {
            return refuse(id, DISP_E_NONAMEDARGS, "named arguments");
        }
        if (*kind == Kind::Get && !result)
            return refuse(id, E_INVALIDARG, "a get with nowhere to put the value");
        const std::size_t count = operation->arguments.size();
        if (params->cArgs != count)
            return refuse(id, DISP_E_BADPARAMCOUNT, std::to_string(params->cArgs) + " arguments, not " + std::to_string(count));
        if (count > 0 && !params->rgvarg)
            return refuse(id, E_INVALIDARG, "no rgvarg");

        pad::Args args;
        for (std::size_t i = 0; i < count; ++i) {
            const UINT slot = UINT(count - 1 - i);   // rgvarg holds the last argument first
            const VARIANT& arg = params->rgvarg[slot];
            const Type type = operation->arguments[i];
            const std::string position = "argument " + std::to_string(i + 1);
            if (V_VT(&arg) != expectedType(type)) {
                if (argErr)
                    *argErr = slot;
                return refuse(id, DISP_E_TYPEMISMATCH, position + " is VARTYPE " + std::to_string(V_VT(&arg)));
            }
            switch (type) {
            case Type::I2:
                args.emplace_back(std::int16_t(V_I2(&arg)));
                break;
            case Type::I4:
                args.emplace_back(std::int32_t(V_I4(&arg)));
                break;
            case Type::Bitmap:
                if (!readBitmap(V_I4(&arg)))
                    return exception(id, error, position + " is not a bitmap handle: I4:" + std::to_string(V_I4(&arg)));
                args.emplace_back(std::int32_t(V_I4(&arg)));
                break;
            case Type::S: {
                if (!V_BSTR(&arg))
                    return exception(id, error, position + " is a null BSTR, where an empty text is an empty BSTR");
                // Any UTF-16 is taken, as a control takes it: a text read from it comes back so.
                args.emplace_back(unicode::utf16ToWtf8(win::bstrView(V_BSTR(&arg))));
                if (*kind == Kind::Put && id == kSignatureData)   // kept for the next read
                    state().signatureData.assign(V_BSTR(&arg), SysStringLen(V_BSTR(&arg)));
                break;
            }
            }
        }

        if (auto& failures = state().failures[id]; !failures.empty()) {
            const Failure failure = failures.front();
            failures.pop_front();
            if (argErr && failure.argErr != ~0u)
                *argErr = failure.argErr;
            if (failure.hr == DISP_E_EXCEPTION)
                win::fillExcepInfo(error, kSource, unicode::utf16ToWtf8(failure.description), failure.scode);
            return refuse(id, failure.hr, "scripted failure " + std::to_string(failure.hr));
        }
        if (m_refused.count(id))
            return exception(id, error, "the double's script refuses dispatch id " + std::to_string(id));

        if (auto& raises = state().raises[id]; !raises.empty()) {
            const std::deque<int> now = std::exchange(raises, {});
            for (int index : now)
                fire(index);
        }
        fireDuring(id);

        std::optional<Answer> answer;
        if (auto& answers = state().answers[id]; !answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (!answer && !m_script.empty())
            answer = scriptedAnswer(id, *kind, args);
        if (!answer && operation->answer == Type::I2)
            answer = Answer{VT_I2, 0, {}, false};
        if (!answer && operation->answer == Type::S)
            answer = Answer{VT_BSTR, 0, state().signatureData, false};
        if (result) {
            VariantInit(result);
            if (answer)
                answerVariant(*answer, *result);
        }
        if (!m_script.empty())
            follow(id, *kind);
        const pad::Result none;
        logLine(pad::formatCrossing(id, *kind == Kind::Call ? pad::InvokeKind::Call : *kind == Kind::Get ? pad::InvokeKind::Get : pad::InvokeKind::Put,
                                    args, none)
                + (answer && result ? answerText(*answer) : std::string()));
        return S_OK;
    }

    // What the customer's pad says, as far as the script has gone.
    std::optional<Answer> scriptedAnswer(DISPID id, Kind kind, const pad::Args& args)
    {
        if (id == DISPID(Id::QueryKeyRegion) && kind == Kind::Call) {
            // Going through uint16 turns a negative key into a large index, -1 into 65535, which
            // the size test then rejects as not touched.
            const auto key = std::size_t(std::uint16_t(std::get<std::int16_t>(args[0])));
            const bool touched = key < m_latched.size() && m_latched[key];
            if (touched)
                m_latched[key] = false;   // a touch reads once
            return Answer{VT_I2, touched ? 1 : 0, {}, false};
        }
        if (id == DISPID(Id::InkCount) && kind == Kind::Get)
            return Answer{VT_I2, m_ink.points, {}, false};
        if (id == DISPID(Id::SignatureData) && kind == Kind::Get)
            return Answer{VT_BSTR, 0, m_ink.text, false};
        // No word from the script, so invoke falls back to its defaults.
        return std::nullopt;
    }

    // The script's first move comes with the Command113 that Begin ends with; the ink follows
    // ClearInk and SignatureData as a pad's would.
    void follow(DISPID id, Kind kind)
    {
        if (id == DISPID(Id::Command113) && !m_played) {
            m_played = true;
            for (std::size_t i = m_firstPosted; i < m_script.size(); ++i) {
                if (!m_eventWindow.post(kPostedStep, WPARAM(i))) {
                    std::fprintf(stderr, "penvoxdouble: step %zu of the script cannot be posted (error %lu)\n", i + 1, GetLastError());
                    std::fflush(stderr);
                }
            }
        } else if (id == DISPID(Id::ClearInk)) {
            m_ink = Ink{};
        } else if (id == kSignatureData && kind == Kind::Put) {
            const std::wstring& text = state().signatureData;
            m_ink = Ink{!text.empty() && text == m_signature.text ? m_signature.points : std::int16_t(0), text};
        }
    }

    void play(std::size_t step)
    {
        if (step >= m_script.size())
            return;
        const Posted& posted = m_script[step];
        switch (posted.kind) {
        case Posted::Kind::Touch:
            m_latched[std::size_t(posted.key)] = true;
            fire(pad::kKeyTouchedEvent);
            break;
        case Posted::Kind::PenUp:
            fire(pad::kPenUpEvent);
            break;
        case Posted::Kind::Signature:
            m_signature = Ink{posted.points, posted.ink};
            m_ink = m_signature;
            fire(pad::kPenUpEvent);
            break;
        case Posted::Kind::Refuse:
            m_refused.insert(posted.id);
            break;
        case Posted::Kind::RaiseDuring:
            m_raisedDuring[posted.id].push_back(posted.event);
            break;
        case Posted::Kind::RaiseWhileClosing:
            m_raisedWhileClosing.push_back(posted.event);
            break;
        case Posted::Kind::RaiseWhilePlaced:
            m_raisedWhilePlaced.push_back(posted.event);
            break;
        }
    }

    // Shows that the number is a bitmap by reading its pixels, then records its size, hash and
    // format. The handle is sign-extended to pointer width, which is how Windows widens a 32-bit
    // handle value. A false return records nothing.
    bool readBitmap(LONG handle)
    {
        const auto bitmap = reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(handle));
        BITMAP info{};
        if (GetObjectType(bitmap) != OBJ_BITMAP || GetObjectW(bitmap, sizeof info, &info) != sizeof info)
            return false;
        // The pixels are asked for as 32 bits, whatever the bitmap's own depth, so rows need no
        // padding and four bytes make a pixel. A bitmap of 400 by 300 takes 480000 bytes, and
        // pixelHash is given 120000 pixels.
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = info.bmWidth;
        format.bmiHeader.biHeight = -info.bmHeight;   // rows top first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint8_t> pixels(std::size_t(info.bmWidth) * std::size_t(info.bmHeight) * 4);
        const HDC screen = GetDC(nullptr);
        const int rows = GetDIBits(screen, bitmap, 0, UINT(info.bmHeight), pixels.data(), &format, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        // Fewer rows than the height means the picture was not read whole, and a hash over it
        // would partly cover the buffer's zeros.
        if (rows != info.bmHeight)
            return false;
        state().bitmaps.push_back({handle, info.bmWidth, info.bmHeight, pixelHash(pixels.data(), pixels.size() / 4)});
        recordFormat(bitmap, info, state().bitmaps.back());
        return true;
    }

    // A DIB section answers GetObject with a whole DIBSECTION; a device-dependent bitmap, as
    // a form's picture loading makes one, only with its BITMAP.
    static void recordFormat(HBITMAP bitmap, const BITMAP& info, BitmapSeen& seen)
    {
        DIBSECTION section{};
        // Planes count too: one plane of 24 bits and three planes of 8 bits both give 24.
        seen.bitsPerPixel = info.bmBitsPixel * info.bmPlanes;
        seen.deviceDependent = GetObjectW(bitmap, sizeof section, &section) != sizeof section;
    }

    HRESULT activate()
    {
        ComPtr<IOleInPlaceSite> site;
        if (FAILED(m_site.As(&site)))
            return E_NOINTERFACE;
        if (site->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        state().hosting.userMode = readUserMode();
        site->OnInPlaceActivate();
        HWND parent = nullptr;
        if (FAILED(site->GetWindow(&parent)) || !parent)
            return E_FAIL;
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> document;
        RECT position{}, clip{};
        OLEINPLACEFRAMEINFO frameInfo{};
        frameInfo.cb = sizeof frameInfo;
        if (FAILED(site->GetWindowContext(&frame, &document, &position, &clip, &frameInfo))) {
            site->OnInPlaceDeactivate();
            return E_FAIL;
        }
        controlWindowClass().acquire();
        m_window = CreateWindowExW(0, controlWindowClass().name(), L"Penvox double", WS_CHILD | WS_VISIBLE, position.left,
                                   position.top, position.right - position.left, position.bottom - position.top, parent, nullptr,
                                   win::WindowClass::module(), nullptr);
        if (!m_window) {
            controlWindowClass().release();
            site->OnInPlaceDeactivate();
            return E_FAIL;
        }
        m_inPlaceSite = site;
        m_active = true;
        state().hosting.active = 1;
        state().hosting.parent = parent;
        state().hosting.window = m_window;
        ++state().hosting.activations;
        recordRectangle(position);
        return S_OK;
    }

    void deactivate()
    {
        fireWhileClosing();
        DestroyWindow(m_window);
        controlWindowClass().release();
        m_window = nullptr;
        m_active = false;
        if (m_inPlaceSite) {
            m_inPlaceSite->OnInPlaceDeactivate();
            m_inPlaceSite.Reset();
        }
        state().hosting.active = 0;
        state().hosting.window = nullptr;
        ++state().hosting.deactivations;
    }

    int readUserMode()
    {
        ComPtr<IDispatch> ambient;
        if (FAILED(m_site.As(&ambient)))
            return -1;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        win::Variant value;
        if (FAILED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.get(), nullptr,
                                   nullptr)))
            return -1;
        return value.type() == VT_BOOL ? (V_BOOL(value.get()) ? 1 : 0) : -1;
    }

    // Stores the position and size, not the corners, and passes the rectangle on to recordGeometry
    // with the parent window noted at activation.
    void recordRectangle(const RECT& position)
    {
        state().hosting.x = position.left;
        state().hosting.y = position.top;
        state().hosting.width = position.right - position.left;
        state().hosting.height = position.bottom - position.top;
        recordGeometry(position, static_cast<HWND>(state().hosting.parent));
    }

    static constexpr wchar_t kSource[] = L"PENVOXLib.Penvox (double)";

    int m_flags;
    std::vector<DISPID> m_dispids;   // by event index
    ComPtr<Point> m_propertyNotify;
    ComPtr<Point> m_events;
    win::MessageWindow m_eventWindow;
    ComPtr<IOleClientSite> m_site;
    ComPtr<IOleInPlaceSite> m_inPlaceSite;
    HWND m_window = nullptr;
    bool m_active = false;
    bool m_logsLifetime = environmentVariable(L"PENVOXDOUBLE_LIFETIME").has_value();

    struct Ink {
        std::int16_t points = 0;
        std::wstring text;
    };
    std::vector<Posted> m_script;   // empty: no script
    std::size_t m_firstPosted = 0;  // the steps before it were played at creation
    bool m_played = false;
    std::set<DISPID> m_refused;
    std::map<DISPID, std::vector<int>> m_raisedDuring;
    std::vector<int> m_raisedWhileClosing;
    std::vector<int> m_raisedWhilePlaced;
    int m_placing = 0;   // SetObjectRects on the stack
    // Indexed by key: set by a Touch step, cleared by the QueryKeyRegion that reads it.
    std::array<bool, pad::PadScreenLayout::kKeyCount> m_latched{};
    Ink m_ink;         // what the pad holds now
    Ink m_signature;   // the customer's last signature
};

HRESULT STDMETHODCALLTYPE Point::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = m_owner;
    if (!m_owner)
        return E_UNEXPECTED;
    m_owner->AddRef();
    return S_OK;
}

} // namespace

void postEvent(int index)
{
    // Reaches the controls alive now, and does nothing if there are none. The call returns at
    // once; a control fires when its own thread takes the message.
    for (void* window : state().eventWindows)
        PostMessageW(static_cast<HWND>(window), kPostedIndex, WPARAM(index), 0);
}

void postDispid(long dispid)
{
    // A dispid goes out as given, without a look at the list of events, so one that the type
    // library does not declare can be sent too.
    for (void* window : state().eventWindows)
        PostMessageW(static_cast<HWND>(window), kPostedDispid, WPARAM(dispid), 0);
}

long createControl(const GUID& iid, void** object)
{
    const int flags = std::exchange(state().nextFlags, 0);
    std::vector<Posted> script;
    try {
        if (const std::optional<std::wstring> log = environmentVariable(L"PENVOXDOUBLE_LOG"))
            openLogFile(*log);
        if (const std::optional<std::wstring> path = environmentVariable(L"PENVOXDOUBLE_SCRIPT"))
            script = readScript(*path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "penvoxdouble: %s\n", e.what());
        std::fflush(stderr);
        return E_FAIL;
    }
    return win::comEntry([&] { return win::makeComObject<PenvoxControl>(flags, std::move(script))->QueryInterface(iid, object); },
                         E_FAIL);
}

} // namespace penvoxdouble
