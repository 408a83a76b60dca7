#pragma once

// A replay scenario: one action a line, checked whole before anything runs.
//   begin name="Jane Doe" number=112233445 insurance="CBA Group"   # type values, press Begin
//   tap 17 80                        # pen down and up at a display pixel
//   tap ok                           # a key's centre: ok, clear, easy-off-caps, decline-counseling
//   stroke 30,200 40,205 55,198      # down at the first point, a move to each next, up at the last
//   snapshot after-begin             # the visible pad display as a PNG
//   pump 500                         # runs the message loop for 500 ms: events the pad posts arrive
//   close                            # the operator closes the window
// A value is a bare word (no space, quote or #) or double-quoted with the trace's escapes
// (\" \\ \n \xhh); a value left out keeps what the box shows. # outside quotes starts a comment.
// A byte-order mark at the start is skipped. Text quoted in an error message is in the trace's
// quoting, so a message is safe to print. On the registered pad control (Windows) a scenario
// may not hold pen actions (but on the virtual pad) or snapshots: see checkScenarioFor.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace replay {

// 16 bits hold any display pixel, as they do at the pad: a scenario of much ink holds every
// point for the whole run.
struct PenPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    friend bool operator==(const PenPoint&, const PenPoint&) = default;
};

struct BeginAction {
    std::optional<std::string> name;
    std::optional<std::string> number;
    std::optional<std::string> insurance;
    friend bool operator==(const BeginAction&, const BeginAction&) = default;
};
struct TapAction {
    PenPoint at;   // a named key is read as its centre
    friend bool operator==(const TapAction&, const TapAction&) = default;
};
struct StrokeAction {
    std::vector<PenPoint> points;   // at least two
    friend bool operator==(const StrokeAction&, const StrokeAction&) = default;
};
struct SnapshotAction {
    std::string name;   // [A-Za-z0-9_-]+, never pause-N in any case (the pause frames' names)
    friend bool operator==(const SnapshotAction&, const SnapshotAction&) = default;
};
struct PumpAction {
    int milliseconds = 0;   // 1 .. kMaxPumpMilliseconds
    friend bool operator==(const PumpAction&, const PumpAction&) = default;
};
struct CloseAction {
    friend bool operator==(const CloseAction&, const CloseAction&) = default;
};

// A minute: a pump waits for a pad's events, not for a customer.
inline constexpr int kMaxPumpMilliseconds = 60000;

using Action = std::variant<BeginAction, TapAction, StrokeAction, SnapshotAction, PumpAction, CloseAction>;

struct ScenarioLine {
    int number = 0;   // 1-based line in the file
    Action action;
};

// What is wrong with a scenario, and on which line (0 for the file as a whole).
class ScenarioError : public std::runtime_error {
public:
    ScenarioError(int line, const std::string& what);
    int line() const { return m_line; }

private:
    int m_line;
};

struct Scenario {
    std::vector<ScenarioLine> lines;
    bool hasSnapshots() const;
};

// Parses a whole scenario; throws ScenarioError at the first fault.
Scenario parseScenario(std::string_view text);

// The pad a scenario is acted out on.
enum class ReplayPad {
    Simulated,            // the simulated pad, whose pen and display the replay holds
    RegisteredControl,    // the real pad control, hosted as pickup-demo hosts it (Windows)
    VirtualPad,           // a registered control that is our virtual pad: its pad window takes a pen
};

// Throws ScenarioError, naming the line, at the first action the pad cannot act out: on the
// registered control a tap or a stroke (a real pad's pen is the customer's) and a snapshot (its
// display cannot be read back); on the virtual pad a snapshot. Every action is fine on the
// simulated pad.
void checkScenarioFor(const Scenario& scenario, ReplayPad pad);

// Reads and parses a scenario file; a file that cannot be read is a ScenarioError too, and so
// is anything but a regular file of at most 16 MiB, refused before it is read.
Scenario loadScenario(const std::string& path);

} // namespace replay
