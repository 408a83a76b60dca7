#include "win/comdispatchtarget.h"

#include "pad/padcontract.h"
#include "pad/padcontrol.h"
#include "win/comcontrol.h"
#include "win/comerror.h"
#include "win/comobject.h"
#include "win/comvalue.h"
#include "win/messagewindow.h"
#include "win/typeinfo.h"
#include "win/variantconversion.h"

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>
#undef DrawText

#include <climits>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace win {

namespace {

using pad::InvokeKind;
using pad::RefusedCall;

// Posted to the adapter's own message window, so that a handler's failure reaches the failure
// handler after the control's call into the sink has returned, and so that events held back
// during a window handler's calls are handled once that handler has returned.
constexpr UINT kReportFailure = WM_APP + 0x50;
constexpr UINT kHandleHeldEvents = WM_APP + 0x51;

std::string guidText(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    try {
        return utf16ToUtf8(text);
    } catch (const ConversionError&) {
        return "{?}";
    }
}

std::string messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "a pad event handler failed with an exception that is not a std::exception";
    }
}

// The arguments of one Invoke, each cleared however the call ends, side by side as DISPPARAMS'
// rgvarg takes them: a Variant is its VARIANT and nothing more.
static_assert(sizeof(Variant) == sizeof(VARIANT) && std::is_standard_layout_v<Variant>);

VARIANT* argumentArray(std::vector<Variant>& arguments)
{
    return arguments.empty() ? nullptr : arguments.front().get();
}

// A text the callee allocated, owned from here on.
Bstr taken(BSTR& text)
{
    Bstr owner;
    *owner.receive() = std::exchange(text, nullptr);
    return owner;
}

std::string describedText(const Bstr& text)
{
    try {
        return utf16ToUtf8(text.view());
    } catch (const ConversionError&) {
        return "(a description that is not valid UTF-16)";
    }
}

// What a failed Invoke says, in the contract's terms: argErr indexes rgvarg, which holds the
// arguments last first, so the position is count - argErr. description is the EXCEPINFO's.
std::string describeFailure(HRESULT hr, const EXCEPINFO& error, const Bstr& description, UINT argErr, std::size_t count)
{
    const bool positioned = argErr < count;
    const std::string position = positioned ? "argument " + std::to_string(count - argErr) : std::string();
    switch (hr) {
    case DISP_E_EXCEPTION: {
        std::string text = describedText(description);
        if (text.empty()) {
            text = error.scode ? describeHResult(error.scode)
                 : error.wCode ? "the control's error code " + std::to_string(error.wCode)
                               : describeHResult(hr);
        }
        return text;
    }
    case DISP_E_TYPEMISMATCH:
    case DISP_E_BADVARTYPE:
    case DISP_E_OVERFLOW:
        if (positioned)
            return position + " has a type the control does not take: " + describeHResult(hr);
        break;
    case DISP_E_PARAMNOTFOUND:
    case DISP_E_PARAMNOTOPTIONAL:
        if (positioned)
            return position + " is missing: " + describeHResult(hr);
        break;
    default:
        break;
    }
    return describeHResult(hr);
}

// The event dispids of a control, in the order of its event set: the functions of the event
// dispinterface, leaving out the restricted ones. The sink is an IDispatch and nothing more, so
// any other kind of event interface is refused here: a control would call a custom interface,
// or a dual's custom half, through slots the sink does not have.
std::vector<DISPID> eventDispids(ITypeInfo& events, const std::string& named)
{
    const std::optional<TypeAttributes> attributes = typeAttributes(events);
    if (!attributes)
        throw std::runtime_error("cannot read the type information of the pad control's events");
    if (attributes->kind != TKIND_DISPATCH || (attributes->flags & TYPEFLAG_FDUAL)) {
        const char* what = (attributes->flags & TYPEFLAG_FDUAL) ? "a dual interface"
                         : attributes->kind == TKIND_INTERFACE  ? "a custom interface"
                                                                : "no interface";
        throw std::runtime_error("the pad control's event interface " + named + " is " + what
                                 + ", not a dispinterface: the program receives events through IDispatch::Invoke only");
    }
    std::vector<DISPID> dispids;
    const HRESULT walked = forEachFunction(events, [&](const FUNCDESC& function) {
        if (!(function.wFuncFlags & FUNCFLAG_FRESTRICTED))
            dispids.push_back(function.memid);
    });
    if (FAILED(walked))
        throw std::runtime_error("cannot read the type information of the pad control's events");
    return dispids;
}

// The interface of the first connection point that is not IPropertyNotifySink (which every
// control with bindable properties offers, and which carries no events of ours).
std::optional<IID> firstEventConnectionPoint(IConnectionPointContainer* container)
{
    ComPtr<IEnumConnectionPoints> points;
    if (FAILED(container->EnumConnectionPoints(&points)) || !points)
        return std::nullopt;
    ComPtr<IConnectionPoint> point;
    while (points->Next(1, point.ReleaseAndGetAddressOf(), nullptr) == S_OK && point) {
        IID iid;
        if (SUCCEEDED(point->GetConnectionInterface(&iid)) && iid != IID_IPropertyNotifySink)
            return iid;
    }
    return std::nullopt;
}

ComPtr<ITypeInfo> typeInfoIn(ITypeInfo* member, const IID& iid)
{
    ComPtr<ITypeLib> library;
    UINT index = 0;
    ComPtr<ITypeInfo> found;
    if (member && SUCCEEDED(member->GetContainingTypeLib(&library, &index)))
        library->GetTypeInfoOfGuid(iid, &found);
    return found;
}

// The type information of the event interface: from the library the control's class
// information lives in, else from the library of its IDispatch's own type information.
ComPtr<ITypeInfo> eventTypeInfo(IDispatch* control, const IID& iid)
{
    ComPtr<IProvideClassInfo> classInfo;
    if (SUCCEEDED(control->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(classInfo.GetAddressOf())))) {
        ComPtr<ITypeInfo> coclass;
        if (SUCCEEDED(classInfo->GetClassInfo(&coclass))) {
            if (ComPtr<ITypeInfo> found = typeInfoIn(coclass.Get(), iid))
                return found;
        }
    }
    UINT count = 0;
    ComPtr<ITypeInfo> own;
    if (SUCCEEDED(control->GetTypeInfoCount(&count)) && count > 0 && SUCCEEDED(control->GetTypeInfo(0, LOCALE_USER_DEFAULT, &own)))
        return typeInfoIn(own.Get(), iid);
    return nullptr;
}

ComPtr<IDispatch> createDispatch(const std::string& progId)
{
    requireSingleThreadedApartment("the pad control \"" + progId + "\"");
    const ComPtr<IUnknown> control = adopt(createInProcessControl(progId));
    ComPtr<IDispatch> dispatch;
    if (FAILED(control.As(&dispatch)))
        throw std::runtime_error("the pad control \"" + progId + "\" offers no IDispatch, so it cannot be called by dispatch id");
    return dispatch;
}

// How one crossing goes, as a late-bound host makes it: a read, or a call whose answer is used,
// with DISPATCH_METHOD | DISPATCH_PROPERTYGET, so that the control answers whether its type
// library declares the member a method or a property; a call whose answer nobody reads asks
// for none, so that nothing the control would answer can end the program; a write with
// DISPATCH_PROPERTYPUT. An id or kind outside the contract goes as one whose answer is used,
// since the seam hands it back.
struct LateBoundForm {
    WORD flags;
    bool wantsResult;
    bool integerAnswer;   // read into an integer, as the host's integer variable takes a value
};

LateBoundForm lateBoundForm(const pad::ContractRow* row, InvokeKind kind)
{
    if (kind == InvokeKind::Put)
        return {DISPATCH_PROPERTYPUT, false, false};
    const bool known = row && row->takes(kind);
    const std::optional<pad::ArgType> answer = known ? row->answerOf(kind) : std::nullopt;
    if (known && !answer)
        return {DISPATCH_METHOD, false, false};
    const bool integer = answer == pad::ArgType::I2 || answer == pad::ArgType::I4;
    return {DISPATCH_METHOD | DISPATCH_PROPERTYGET, true, integer};
}

// What the sink calls on each incoming event.
class EventReceiver {
public:
    virtual void onEvent(DISPID dispid) noexcept = 0;

protected:
    ~EventReceiver() = default;
};

// The adapter's sink: the control's event dispinterface, answered by dispid alone. It holds no
// reference on the adapter; the adapter disconnects it before going.
class ControlEventSink final : public ComObject<ControlEventSink, IDispatch> {
public:
    ControlEventSink(const IID& events, EventReceiver* receiver)
        : m_events(events)
        , m_receiver(receiver)
    {
    }

    void disconnect() { m_receiver = nullptr; }

    // The control's own event interface, known once its type information is read.
    void* queryExtra(REFIID riid) { return riid == m_events ? static_cast<IDispatch*>(this) : nullptr; }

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
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (result)
            VariantInit(result);
        if (m_receiver)
            m_receiver->onEvent(dispid);
        return S_OK;
    }

private:
    friend ComObject;
    ~ControlEventSink() = default;

    IID m_events;
    EventReceiver* m_receiver;
};

} // namespace

class ComDispatchTarget::Impl final : public EventReceiver, private ControlCallWaiter {
public:
    Impl(ComDispatchTarget& owner, IDispatch* control, BitmapHook bitmaps, FailureHandler onFailure)
        : m_owner(owner)
        , m_control(control)
        , m_bitmaps(std::move(bitmaps))
        , m_onFailure(std::move(onFailure))
        , m_thread(GetCurrentThreadId())
    {
        if (!m_control)
            throw std::invalid_argument("ComDispatchTarget needs a control");
        if (!m_bitmaps || !m_onFailure)
            throw std::invalid_argument("ComDispatchTarget needs a bitmap hook and a failure handler");
        requireSingleThreadedApartment("the pad control's adapter");
        findEvents();
        m_notifier.emplace([this](UINT message, WPARAM, LPARAM) { notified(message); });
        connect();
    }

    ~Impl()
    {
        // A failure still queued is not lost: the program was ending with it.
        reportPostedFailure();
        disconnect();
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    pad::Result invoke(int id, InvokeKind kind, const pad::Args& args)
    {
        if (GetCurrentThreadId() != m_thread)
            throw RefusedCall(id, "called from another thread than the pad control's apartment");
        if (m_failed)
            throw RefusedCall(id, "the program has failed; nothing more is sent to the pad");

        const std::size_t count = args.size();
        const pad::ContractRow* row = pad::findContractRow(id);
        std::vector<Variant> list(count);
        for (std::size_t i = 0; i < count; ++i) {
            VARIANT& slot = *list[count - 1 - i];   // rgvarg holds the last argument first
            if (isBitmapArgument(row, kind, args, i)) {
                V_VT(&slot) = VT_I4;
                V_I4(&slot) = nativeBitmap(id, std::get<std::int32_t>(args[i]));
                continue;
            }
            try {
                toVariant(args[i], slot);
            } catch (const ConversionError& e) {
                throw RefusedCall(id, "argument " + std::to_string(i + 1) + ": " + e.what() + "; nothing was sent");
            }
        }

        DISPID putName = DISPID_PROPERTYPUT;
        DISPPARAMS params{argumentArray(list), nullptr, static_cast<UINT>(count), 0};
        const LateBoundForm form = lateBoundForm(row, kind);
        if (kind == InvokeKind::Put) {
            params.rgdispidNamedArgs = &putName;
            params.cNamedArgs = 1;
        }

        Variant result;
        EXCEPINFO error{};
        UINT argErr = UINT_MAX;
        HRESULT hr;
        {
            const ControlCall call;
            hr = m_control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, form.flags, &params, form.wantsResult ? result.get() : nullptr,
                                   &error, &argErr);
        }
        if (hr == DISP_E_EXCEPTION && error.pfnDeferredFillIn)
            error.pfnDeferredFillIn(&error);
        const Bstr description = taken(error.bstrDescription);
        taken(error.bstrSource);
        taken(error.bstrHelpFile);

        if (FAILED(hr))
            throw RefusedCall(id, describeFailure(hr, error, description, argErr, count));
        if (!form.wantsResult)
            return std::nullopt;
        try {
            return form.integerAnswer ? pad::Result(integerFromVariant(*result)) : fromVariant(*result);
        } catch (const ConversionError& e) {
            const std::string answering = row ? std::string(row->name) + " (" + std::to_string(id) + ")" : std::to_string(id);
            throw RefusedCall(id, "the control returned " + std::string(e.what()) + ", as the answer of " + answering);
        }
    }

    void onEvent(DISPID dispid) noexcept override
    {
        int index = -1;
        for (std::size_t i = 0; i < m_dispids.size(); ++i) {
            if (m_dispids[i] == dispid)
                index = static_cast<int>(i);
        }
        if (index < 0 || m_failed || m_dropped)
            return;
        ++m_inSink;
        try {
            m_held.push_back(index);
        } catch (...) {
            keepFailure(std::current_exception());
        }
        // Inside a handler, or one of its calls: handled when the handler returns. Inside a call
        // made outside any handler (Load's, Begin's, the close's, the site's): from the message
        // loop, once that call has returned (see controlCallsReturned).
        if (!ControlCall::onStack())
            handleHeldEvents();
        --m_inSink;
        if (m_inSink == 0 && m_dropped)
            disconnect();
    }

    void dropEvents() noexcept
    {
        m_dropped = true;
        m_held.clear();
        if (m_inSink == 0)
            disconnect();
    }

    // The program failed: nothing more is sent to the pad, no event reaches a handler, and the
    // message goes to the failure handler once no call of the control into the sink is on the
    // stack. Only the first failure is said.
    void fail(const std::string& message) noexcept
    {
        if (m_failed)
            return;
        m_failed = true;
        m_held.clear();
        try {
            m_postedFailure = message;
        } catch (...) {
            std::terminate();   // not even the message could be kept: end as a failure must
        }
        if (m_inSink == 0 || !m_notifier || !m_notifier->post(kReportFailure))
            reportPostedFailure();
    }

private:
    // One handler at a time, in the order the events came: an event raised while a handler runs
    // waits here until it returns.
    void handleHeldEvents() noexcept
    {
        if (m_handling)
            return;
        while (!m_held.empty() && !m_failed && !m_dropped) {
            const int index = m_held.front();
            m_held.pop_front();
            m_handling = true;
            try {
                m_owner.raiseEvent(index);
            } catch (...) {
                keepFailure(std::current_exception());
            }
            m_handling = false;
        }
    }

    // After the calls into controls have returned: events held during calls made outside any
    // handler wait in the message queue for the code that made them to return; those held during
    // an event's handler are handled as it returns.
    void controlCallsReturned() noexcept override
    {
        if (!m_handling && !m_held.empty() && !m_heldPosted)
            m_heldPosted = m_notifier && m_notifier->post(kHandleHeldEvents);
    }

    void keepFailure(const std::exception_ptr& failure) noexcept
    {
        try {
            fail(messageOf(failure));
        } catch (...) {
            // Not even the message could be kept (no memory): end as a failure must.
            std::terminate();
        }
    }

    void disconnect() noexcept
    {
        if (m_sink)
            m_sink->disconnect();
        if (m_point) {
            const ControlCall call;
            m_point->Unadvise(m_cookie);
        }
        m_point.Reset();
    }

    void reportPostedFailure() noexcept
    {
        if (!m_postedFailure)
            return;
        const std::string message = std::move(*m_postedFailure);
        m_postedFailure.reset();
        try {
            m_onFailure(message);
        } catch (...) {
            // The failure handler ends the program; one that throws instead has nowhere to go.
            std::terminate();
        }
    }

    void notified(UINT message) noexcept
    {
        if (message == kReportFailure) {
            reportPostedFailure();
        } else if (message == kHandleHeldEvents) {
            m_heldPosted = false;
            // Were a call into a control still on the stack (a control that pumps messages
            // inside a call), the events wait until it returns, which posts this again.
            if (!ControlCall::onStack())
                handleHeldEvents();
        }
    }

    void findEvents()
    {
        if (FAILED(m_control.As(&m_container)))
            throw std::runtime_error("the pad control offers no IConnectionPointContainer, so its events cannot reach the program");

        std::optional<IID> events;
        ComPtr<IProvideClassInfo2> classInfo;
        IID announced;
        if (SUCCEEDED(m_control.As(&classInfo)) && SUCCEEDED(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &announced)))
            events = announced;
        else
            events = firstEventConnectionPoint(m_container.Get());
        if (!events)
            throw std::runtime_error("the pad control names no event interface (no IProvideClassInfo2, and no connection point "
                                     "but IPropertyNotifySink)");
        m_events = *events;

        const ComPtr<ITypeInfo> info = eventTypeInfo(m_control.Get(), m_events);
        if (!info) {
            throw std::runtime_error("the pad control offers no type information for its events " + guidText(m_events)
                                     + ", so they cannot be told apart by index");
        }
        m_dispids = eventDispids(*info.Get(), guidText(m_events));
        const auto bound = static_cast<std::size_t>(pad::kEventCount);
        if (m_dispids.size() < bound) {
            throw std::runtime_error("the pad control's event set " + guidText(m_events) + " has " + std::to_string(m_dispids.size())
                                     + " events, not the " + std::to_string(pad::kEventCount)
                                     + " the program binds by index");
        }
        if (m_dispids.size() > bound) {
            // A later version of the control may add events after the ones the program knows;
            // their indices stay where they were, and the rest arrive as dispids outside the set.
            const std::string note = "pad: the pad control's event set " + guidText(m_events) + " has "
                                   + std::to_string(m_dispids.size()) + " events; the program binds indices "
                                   + std::to_string(pad::kKeyTouchedEvent) + " and "
                                   + std::to_string(pad::kPenUpEvent) + " of the first "
                                   + std::to_string(bound) + " and ignores the other "
                                   + std::to_string(m_dispids.size() - bound) + "\n";
            OutputDebugStringA(note.c_str());
            m_dispids.resize(bound);
        }
    }

    void connect()
    {
        HRESULT hr = m_container->FindConnectionPoint(m_events, &m_point);
        if (FAILED(hr))
            throw std::runtime_error("the pad control has no connection point for its events " + guidText(m_events) + ": " + describeHResult(hr));
        m_sink = makeComObject<ControlEventSink>(m_events, this);
        {
            const ControlCall call;
            hr = m_point->Advise(m_sink.Get(), &m_cookie);
        }
        if (FAILED(hr)) {
            m_point.Reset();
            throw std::runtime_error("the pad control refused the program's event sink: " + describeHResult(hr));
        }
    }

    // Where the contract has a picture's handle, and the caller sent one; anything else goes as
    // it is, for the control to judge.
    static bool isBitmapArgument(const pad::ContractRow* row, InvokeKind kind, const pad::Args& args, std::size_t i)
    {
        if (!row || !row->takes(kind))
            return false;
        const pad::ArgTypes types = row->argumentsOf(kind);
        return args.size() == types.size() && types[i] == pad::ArgType::BitmapHandle
            && std::holds_alternative<std::int32_t>(args[i]);
    }

    LONG nativeBitmap(int id, std::int32_t handle) const
    {
        const std::string named = "the picture with handle " + std::to_string(handle);
        void* native = nullptr;
        try {
            native = m_bitmaps(handle);
        } catch (const RefusedCall&) {
            throw;
        } catch (const std::exception& e) {
            throw RefusedCall(id, named + ": " + e.what());
        }
        if (!native)
            throw RefusedCall(id, "no picture with handle " + std::to_string(handle));
        // GDI handles are 32-bit values (sign-extended in a 64-bit process), which is why the
        // control takes them as I4.
        const auto bits = reinterpret_cast<std::intptr_t>(native);
        if (bits < INT32_MIN || bits > INT32_MAX)
            throw RefusedCall(id, named + ": its native bitmap does not fit the control's 32-bit handle");
        return static_cast<LONG>(bits);
    }

    ComDispatchTarget& m_owner;
    ComPtr<IDispatch> m_control;
    BitmapHook m_bitmaps;
    FailureHandler m_onFailure;
    DWORD m_thread;

    ComPtr<IConnectionPointContainer> m_container;
    IID m_events{};
    std::vector<DISPID> m_dispids;   // by event index
    std::optional<MessageWindow> m_notifier;
    ComPtr<IConnectionPoint> m_point;
    ComPtr<ControlEventSink> m_sink;
    DWORD m_cookie = 0;

    int m_inSink = 0;             // the control's calls into the sink on the stack
    bool m_handling = false;      // a handler of an event runs
    std::deque<int> m_held;       // events raised while a handler ran, by index, in order
    bool m_heldPosted = false;    // kHandleHeldEvents is on its way
    bool m_dropped = false;       // the program takes no more events
    bool m_failed = false;        // a failure was kept: nothing more is sent
    std::optional<std::string> m_postedFailure;
};

ComDispatchTarget::ComDispatchTarget(const std::string& progId, BitmapHook bitmaps, FailureHandler onFailure)
    : ComDispatchTarget(createDispatch(progId).Get(), std::move(bitmaps), std::move(onFailure))
{
}

ComDispatchTarget::ComDispatchTarget(IDispatch* control, BitmapHook bitmaps, FailureHandler onFailure)
    : m_impl(std::make_unique<Impl>(*this, control, std::move(bitmaps), std::move(onFailure)))
{
}

ComDispatchTarget::~ComDispatchTarget() = default;

pad::Result ComDispatchTarget::invoke(int id, pad::InvokeKind kind, const pad::Args& args)
{
    return m_impl->invoke(id, kind, args);
}

void ComDispatchTarget::dropEvents()
{
    m_impl->dropEvents();
}

void ComDispatchTarget::fail(const std::string& message)
{
    m_impl->fail(message);
}

} // namespace win
