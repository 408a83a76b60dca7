#include "pad/tracingtarget.h"

namespace pad {

TracingTarget::TracingTarget(DispatchTarget& inner, TraceSink sink, TextForm form, EventLines events)
    : m_inner(inner)
    , m_sink(std::move(sink))
    , m_form(std::move(form))
{
    m_inner.setEventSink([this, events](int index) {
        if (events == EventLines::Written)
            line(formatEvent(index));
        raiseEvent(index);
    });
}

TracingTarget::TracingTarget(DispatchTarget& inner, TraceStream& stream, TextForm form, EventLines events)
    : TracingTarget(inner, TraceSink{}, std::move(form), events)
{
    m_stream = &stream;
}

TracingTarget::~TracingTarget()
{
    m_inner.setEventSink({});
}

void TracingTarget::dropEvents()
{
    m_inner.dropEvents();
}

void TracingTarget::line(std::string_view text)
{
    if (m_stream) {
        m_stream->write(text);
        m_stream->endLine();
    } else {
        m_sink(text);
    }
}

Result TracingTarget::invoke(int id, InvokeKind kind, const Args& args)
{
    Result result;
    try {
        result = m_inner.invoke(id, kind, args);
    } catch (const RefusedCall& refusal) {
        line(formatRefusal(id, refusal.why()));
        throw;
    }
    if (m_stream)
        writeCrossing(*m_stream, id, kind, args, result, m_form);
    else
        m_sink(formatCrossing(id, kind, args, result, m_form));
    return result;
}

} // namespace pad
