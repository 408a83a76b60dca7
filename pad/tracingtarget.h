#pragma once

#include "pad/dispatchtarget.h"
#include "pad/tracetext.h"

namespace pad {

// Wraps a target and writes every crossing and every event it raises to one sink, in order.
// A refused crossing is written as an error line and then rethrown. Events are passed on to
// this target's own sink after their line is written. Texts longer than longestText are
// written by their size alone (see tracetext.h).
class TracingTarget : public DispatchTarget {
public:
    TracingTarget(DispatchTarget& inner, TraceSink sink, std::size_t longestText = kWholeText);
    ~TracingTarget() override;

    Result invoke(int id, InvokeKind kind, const Args& args) override;
    void dropEvents() override;

private:
    DispatchTarget& m_inner;
    TraceSink m_sink;
    std::size_t m_longestText;
};

} // namespace pad
