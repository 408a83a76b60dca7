#include "win/controlcall.h"

namespace win {

namespace {

// The calls into controls on this thread's stack, and what waits for them to return.
thread_local int t_controlCalls = 0;
thread_local ControlCallWaiter* t_firstWaiter = nullptr;

} // namespace

ControlCall::ControlCall() noexcept
{
    ++t_controlCalls;
}

ControlCall::~ControlCall()
{
    if (--t_controlCalls > 0)
        return;
    // A waiter may call a control again, which tells them all once more as it returns.
    for (ControlCallWaiter* waiter = t_firstWaiter; waiter;) {
        ControlCallWaiter* const next = waiter->m_next;
        waiter->controlCallsReturned();
        waiter = next;
    }
}

bool ControlCall::onStack() noexcept
{
    return t_controlCalls > 0;
}

ControlCallWaiter::ControlCallWaiter() noexcept
    : m_next(t_firstWaiter)
{
    if (m_next)
        m_next->m_previous = this;
    t_firstWaiter = this;
}

ControlCallWaiter::~ControlCallWaiter()
{
    if (m_previous)
        m_previous->m_next = m_next;
    else
        t_firstWaiter = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
}

} // namespace win
