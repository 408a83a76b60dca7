#pragma once

// Runs a scenario through the real operator window: values are typed into the boxes and Begin
// is clicked by the button's own click(). On the simulated pad (offscreen) pen actions enter at
// the view's pen entry in display pixels, each pen sample advancing the injected clock by 5 ms
// (a 200 Hz pad) at full pressure. On the registered control (Windows, on Qt's windows
// platform) the window is assembled as pickup-demo assembles it, by the same code, and the
// control's events arrive while a pump runs the message loop; on the virtual pad pen actions go
// through the same pen entry of the assembly, to its pad window as the mouse, with the events of
// each pen up handled before the next line (its own test clock steps the samples). Pauses are
// recorded, not slept, unless realTime.

#include "pad/tracetext.h"
#include "replay/scenario.h"
#include "window/signaturelog.h"

#include <cstddef>
#include <optional>
#include <string>

namespace replay {

struct ReplayOptions {
    std::optional<std::string> tracePath;    // the trace, one crossing a line
    // Texts longer than this stand in the trace by their size and SHA-256 (see pad/tracetext.h),
    // so a long session's trace stays small and two runs can still be compared.
    std::size_t traceTextLimit = pad::kWholeText;
    // Snapshots and pause-N.png frames, each replaced whole; on the simulated pad only, since a
    // real pad's display cannot be read back (the command line refuses frames there).
    std::optional<std::string> framesDir;
    bool realTime = false;
    // Simulated or RegisteredControl: whether the registered control is the virtual pad is the
    // assembly's to find out.
    ReplayPad pad = ReplayPad::Simulated;
    std::string progId;   // the registered control's; empty, the pad maker's
    // The signature log a signed OK writes its record to (none by default, so that a run's
    // outputs are its trace and frames alone), stamped as given.
    std::optional<std::string> pickupLogPath;
    window::RecordStamp pickupLogStamp;
};

// What came of a run that went through. A program failure does not return: it ends the
// process with its message and status 1.
struct ReplayOutcome {
    int linesRun = 0;
    bool programEnded = false;   // the program ended itself (a signed OK)
};

// Throws ScenarioError for a scenario the pad cannot act out, and std::runtime_error when an
// output cannot be opened (the signature log included) or the registered control is missing or
// cannot be created, all before the run. A write that fails during the run, through to the
// trace's close, is a program failure: it does not return; so is a signed pickup that cannot be
// kept in the log, which leaves no summary.
ReplayOutcome runScenario(const Scenario& scenario, const ReplayOptions& options);

} // namespace replay
