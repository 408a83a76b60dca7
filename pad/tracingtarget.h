#pragma once

#include "pad/dispatchtarget.h"
#include "pad/tracetext.h"

namespace pad {

// Wraps a target and writes every crossing and every event it raises to one sink, in order.
// A refused crossing is written as an error line and then rethrown. Events are passed on to
// this target's own sink after their line is written. S values are written as the text form
// says (see tracetext.h). Given a TraceStream, a crossing goes out in pieces as it is
// formatted, so a long text is never held a second time; given a TraceSink, in whole lines.
// Whether an event's line is written as the pad raises it, or left to whoever takes the event
// (a pad service, whose page handles an event later, writes the line where it hands it over).
enum class EventLines { Written, LeftToReceiver };

class TracingTarget : public DispatchTarget {
public:
    TracingTarget(DispatchTarget& inner, TraceSink sink, TextForm form = {}, EventLines events = EventLines::Written);
    TracingTarget(DispatchTarget& inner, TraceStream& stream, TextForm form = {},
                  EventLines events = EventLines::Written);
    ~TracingTarget() override;

    Result invoke(int id, InvokeKind kind, const Args& args) override;
    void dropEvents() override;

private:
    void line(std::string_view text);

    DispatchTarget& m_inner;
    TraceSink m_sink;
    TraceStream* m_stream = nullptr;
    TextForm m_form;
};

} // namespace pad
