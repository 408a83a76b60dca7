#pragma once

// The pad contract. Everything the program says to a pad crosses one seam, DispatchTarget:
// invoke(id, kind, args) -> result, the stand-in for a late-bound call by dispatch id. An
// argument is exactly one of I2 (int16_t), I4 (int32_t) or S (UTF-8 text); a bitmap travels as
// the I4 handle of a picture in the PictureTable. A pad that refuses a crossing throws
// RefusedCall, which nobody catches: the program ends with its message.
//
// Behind the seam stand the simulated pad (sim/), the recording double of the tests, and, on
// Windows, an adapter over the real control. In front of it stands PadControl, the typed facade
// the workflow uses, which sends each operation as its row of the contract table says
// (padcontract.h, the one place of the ids). TracingTarget wraps any target and writes each
// crossing and event as one line of trace text.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace pad {

using Value = std::variant<std::int16_t, std::int32_t, std::string>;   // I2, I4, S
using Args = std::vector<Value>;
using Result = std::optional<Value>;   // empty: the call returned nothing

enum class InvokeKind { Call, Get, Put };

// A crossing the pad refused: wrong arity or types, an unknown id, a handle naming no picture.
class RefusedCall : public std::runtime_error {
public:
    RefusedCall(int id, const std::string& why);
    int id() const { return m_id; }
    const std::string& why() const { return m_why; }

private:
    int m_id;
    std::string m_why;
};

class DispatchTarget {
public:
    // Receives the index (0..12) of each event the pad raises.
    using EventSink = std::function<void(int index)>;

    virtual ~DispatchTarget() = default;

    virtual Result invoke(int id, InvokeKind kind, const Args& args) = 0;

    void setEventSink(EventSink sink) { m_eventSink = std::move(sink); }

    // The program takes no more events: it is closing, has asked to end, or has failed (its
    // facade, PadControl::stopEvents, passes none on from now). A decorator passes this on to
    // the target it wraps; a target that holds events back (the Windows adapter) forgets them
    // and lets go of the pad's. Calls still go through: the close hands the pad back after it.
    virtual void dropEvents() {}

protected:
    void raiseEvent(int index) const
    {
        if (m_eventSink)
            m_eventSink(index);
    }

private:
    EventSink m_eventSink;
};

} // namespace pad
