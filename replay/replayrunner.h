#pragma once

// Runs a scenario through the real operator window on the simulated pad, offscreen: values are
// typed into the boxes and Begin is clicked by the button's own click(), pen actions enter
// at the view's pen entry in display pixels. Each pen sample advances the injected clock by
// 5 ms (a 200 Hz pad) at full pressure. Pauses are recorded, not slept, unless realTime.

#include "replay/scenario.h"

#include <optional>
#include <string>

namespace replay {

struct ReplayOptions {
    std::optional<std::string> tracePath;    // the trace, one crossing a line
    std::optional<std::string> framesDir;    // snapshots and pause-N.png frames, each replaced whole
    bool realTime = false;
};

// What came of a run that went through. A program failure does not return: it ends the
// process with its message and status 1.
struct ReplayOutcome {
    int linesRun = 0;
    bool programEnded = false;   // the program ended itself (a signed OK)
};

// Throws std::runtime_error when an output cannot be opened before the run. A write that fails
// during the run, through to the trace's close, is a program failure: it does not return.
ReplayOutcome runScenario(const Scenario& scenario, const ReplayOptions& options);

} // namespace replay
