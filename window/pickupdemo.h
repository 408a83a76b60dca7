#pragma once

#include "window/desktopplatform.h"
#include "window/padassembly.h"
#include "window/sessionend.h"
#include "window/signaturelog.h"

#include <filesystem>
#include <memory>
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
// desktop session's end closes the operator window, as the operator's close would. Each signed
// pickup is kept in the signature log, when one is named, before its summary is shown.
class PickupDemo {
public:
    struct Options {
        // On that registered control alone: one that is not registered throws.
        std::optional<std::string> padProgId;
        // The signature log, opened where it exists before the operator window exists, so that a
        // file that is not a pickup log, or one of a newer version, throws before any window
        // shows and before a customer signs into a log that would refuse the record; a missing
        // one is made with the first record (a run that signs nothing leaves no file). None:
        // nothing is kept.
        std::optional<std::filesystem::path> pickupLog;
    };

    explicit PickupDemo(const Options& options = {});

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
    std::shared_ptr<SignatureLog> m_log;   // shared with the window's keeper, which goes after it
    SessionEnd m_sessionEnd;   // goes before the window it closes
};

} // namespace window
