#pragma once

#include "dispatchtarget.h"
#include "tracetext.h"

namespace pad {

// Wraps a target and writes every crossing and every event it raises to one sink, in order.
// A refused crossing is written as an error line and then rethrown. Events are passed on to
// this target's own sink after their line is written.
class TracingTarget : public DispatchTarget {
public:
    TracingTarget(DispatchTarget& inner, TraceSink sink);
    ~TracingTarget() override;

    Result invoke(int id, InvokeKind kind, const Args& args) override;

private:
    DispatchTarget& m_inner;
    TraceSink m_sink;
};

} // namespace pad
