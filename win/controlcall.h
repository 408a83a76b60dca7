#pragma once

namespace win {

// A call of the program into a pad control, on this thread's stack while one lives. Every call
// into a control is made inside one: the adapter's Invoke, Advise and Unadvise, and its site's
// (OleInPlaceHost's) SetExtent, SetObjectRects, DoVerb, Close, ... What the control does from
// inside such a call that would call it again waits until the outermost has returned: an event
// is held (see ComDispatchTarget), a rectangle asked for is given afterwards. Each thread counts
// its own: the program's controls live on the window's thread.
class ControlCall {
public:
    ControlCall() noexcept;
    ~ControlCall();
    ControlCall(const ControlCall&) = delete;
    ControlCall& operator=(const ControlCall&) = delete;

    static bool onStack() noexcept;
};

// What waits for the calls into controls: told, on the thread that made it, each time the
// outermost ControlCall there has returned. One is not destroyed while it is being told.
class ControlCallWaiter {
public:
    virtual void controlCallsReturned() noexcept = 0;

protected:
    ControlCallWaiter() noexcept;
    ~ControlCallWaiter();
    ControlCallWaiter(const ControlCallWaiter&) = delete;
    ControlCallWaiter& operator=(const ControlCallWaiter&) = delete;

private:
    friend class ControlCall;
    ControlCallWaiter* m_previous = nullptr;
    ControlCallWaiter* m_next = nullptr;
};

} // namespace win
