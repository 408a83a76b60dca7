#pragma once

#include "pad/dispatchtarget.h"
#include "pad/tracetext.h"

#include <deque>
#include <map>
#include <string>
#include <utility>

namespace testsupport {

// The tests' pad: answers from a script and records nothing itself; wrap it in a
// pad::TracingTarget writing into a TraceText (below) to get the trace. Unscripted answers: 107 reads 0 (untouched), 70 reads
// I2:0 (no ink), 49 reads "" (empty ink); every other crossing returns nothing.
class ScriptedTarget : public pad::DispatchTarget {
public:
    // Queues the next answer for an id; answers are given in the order queued.
    void answer(int id, pad::Value value) { m_script[id].push_back(std::move(value)); }

    // Raises a pad event, as the device would after pen input.
    void raise(int index) { raiseEvent(index); }

    pad::Result invoke(int id, pad::InvokeKind kind, const pad::Args& args) override;

private:
    std::map<int, std::deque<pad::Value>> m_script;
};

// A trace written line by line into one text, each line ending in a newline.
struct TraceText {
    std::string text;
    pad::TraceSink sink()
    {
        return [this](std::string_view line) {
            text += line;
            text += '\n';
        };
    }
    // The trace so far, and a fresh start.
    std::string take() { return std::exchange(text, {}); }
};

} // namespace testsupport
