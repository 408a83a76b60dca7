#include "pad/tracingtarget.h"

namespace pad {

TracingTarget::TracingTarget(DispatchTarget& inner, TraceSink sink, std::size_t longestText)
    : m_inner(inner)
    , m_sink(std::move(sink))
    , m_longestText(longestText)
{
    m_inner.setEventSink([this](int index) {
        m_sink(formatEvent(index));
        raiseEvent(index);
    });
}

TracingTarget::~TracingTarget()
{
    m_inner.setEventSink({});
}

void TracingTarget::dropEvents()
{
    m_inner.dropEvents();
}

Result TracingTarget::invoke(int id, InvokeKind kind, const Args& args)
{
    Result result;
    try {
        result = m_inner.invoke(id, kind, args);
    } catch (const RefusedCall& refusal) {
        m_sink(formatRefusal(id, refusal.why()));
        throw;
    }
    m_sink(formatCrossing(id, kind, args, result, m_longestText));
    return result;
}

} // namespace pad
