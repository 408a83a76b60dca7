#pragma once

// The adapter over a real pad control: ComDispatchTarget stands behind pad::DispatchTarget and
// makes each crossing one late-bound IDispatch::Invoke by dispatch id, as a late-bound host
// makes it: a Get, and a Call whose answer the contract uses, go as DISPATCH_METHOD |
// DISPATCH_PROPERTYGET; a Call that answers nothing as DISPATCH_METHOD with no result asked
// for; a Put as DISPATCH_PROPERTYPUT (named DISPID_PROPERTYPUT). Arguments go positionally as
// VT_I2, VT_I4 and VT_BSTR, texts as WTF-8 both ways, and an answer the contract reads as an
// integer is taken as an integer variable takes it (see variantconversion.h). A failed
// Invoke is a pad::RefusedCall naming the id, with the control's own description or the
// system's text and, where the control names one, the argument's position (counted from 1 in
// the contract's order).
//
// A bitmap handle (an argument the contract table types BitmapHandle: DrawBitmap's last) is the
// picture table's, as everywhere in the program and in the trace (TracingTarget stands in front
// of the adapter); the bitmap hook given here turns it into the native HBITMAP that the control
// is sent, as an I4.
//
// Events: a sink is connected to the control's event interface, found from its type
// information, and each incoming dispid is mapped to its index in that event set, so KeyTouched
// and PenUp (pad::kPadEvents) reach their handlers whatever dispids the control uses; a dispid
// outside the set is ignored. One handler at a time: an event raised while a handler runs, or inside any call of
// the program into a control (win/controlcall.h: ours, or the site's), is held and handled, in
// order, when the handler returns; one raised inside a call made outside any handler (the
// window's Load, Begin, the close, the site placing the control), from the message loop once
// that call has returned. So the trace (TracingTarget in front) writes each event where it is
// handled.
//
// Failures: nothing thrown by a handler crosses COM. fail() (a handler's exception, or the
// program's own failure handed in) stops everything at once: no event reaches a handler and
// nothing more is sent; the failure handler gets the first message only, once no call of the
// control into the sink is on the stack. dropEvents() (the close, the program's end) drops the
// held events and every later one, and disconnects the sink, once the control's call into it
// has returned; calls still go through.
//
// Everything happens on the thread that made the adapter, which must be a single-threaded COM
// apartment (the window's thread); a call from another thread is refused. No <windows.h> here.

#include "pad/dispatchtarget.h"
#include "win/controlcall.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct IDispatch;

namespace win {

class ComDispatchTarget : public pad::DispatchTarget {
public:
    // The native bitmap (HBITMAP) of the picture with a table handle, valid until the call that
    // sends it returns; null, or a throw, when there is no such picture.
    using BitmapHook = std::function<void*(std::int32_t tableHandle)>;
    // The program's failure handler (the message, exit 1): receives the message of the first
    // failure, a handler's or one handed to fail().
    using FailureHandler = std::function<void(const std::string& message)>;

    // Creates the control registered under progId (UTF-8), in-process, unhosted. Throws
    // std::runtime_error naming the ProgID when it cannot be created or its events not found.
    // Either constructor throws when the event interface is not a dispinterface, or has fewer
    // events than the program binds; one with more binds the first ones by index, says so on the
    // debug output, and ignores the rest.
    ComDispatchTarget(const std::string& progId, BitmapHook bitmaps, FailureHandler onFailure);
    // Adapts a control created elsewhere (a hosted one); takes a reference of its own.
    ComDispatchTarget(IDispatch* control, BitmapHook bitmaps, FailureHandler onFailure);
    ~ComDispatchTarget() override;

    ComDispatchTarget(const ComDispatchTarget&) = delete;
    ComDispatchTarget& operator=(const ComDispatchTarget&) = delete;

    pad::Result invoke(int id, pad::InvokeKind kind, const pad::Args& args) override;
    void dropEvents() override;
    // The program failed with this message: see above. Never throws.
    void fail(const std::string& message);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace win
