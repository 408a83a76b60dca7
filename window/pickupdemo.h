#pragma once

#include "window/desktopplatform.h"
#include "window/padassembly.h"
#include "window/sessionend.h"

#include <optional>
#include <string>

namespace sim {
class PadWindow;
} // namespace sim

namespace window {

// The whole program put together: the pad its assembly chooses (the pad control when one is
// registered, on Windows, else the simulated pad on the real clock with its own window for the
// customer), the real platform, and the operator window, whose construction has run Load; the
// program's icon follows the first paint. Needs a QApplication. A registered control that cannot
// be created throws, naming it: the program does not fall back to the simulated pad then. The
// desktop session's end closes the operator window, as the operator's close would.
class PickupDemo {
public:
    // With padProgId, on that registered control alone: one that is not registered throws.
    explicit PickupDemo(const std::optional<std::string>& padProgId = std::nullopt);

    // Shows the operator window; right after its first paint, every window of the program
    // takes the program's icon and, on the simulated pad, the pad's window opens beside it or
    // on another screen.
    void show();

    frmVelnorDemo& window() { return m_pad.window(); }
    // The simulated pad's own window; the program must be on the simulated pad.
    sim::PadWindow& padWindow() { return *m_pad.padWindow(); }

private:
    DesktopPlatform m_platform;   // outlives the window the assembly holds
    PadAssembly m_pad;
    SessionEnd m_sessionEnd;   // goes before the window it closes
};

} // namespace window
