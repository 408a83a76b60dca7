#pragma once

#include "pad/picturetable.h"
#include "sim/simulatedpad.h"
#include "window/desktopplatform.h"
#include "window/frmvelnordemo.h"

#include <QElapsedTimer>

#include <memory>

namespace sim {
class PadWindow;
} // namespace sim

namespace window {

// The whole program put together, and the one place that chooses its pad: the pictures, the
// simulated pad on the real clock with its view as Penvox1 and its own window for the
// customer, the real platform, the program's icon, and the operator window, whose construction
// has run Load. Needs a QApplication.
class PickupDemo {
public:
    PickupDemo();
    ~PickupDemo();

    // Shows the operator window and, right after its first paint, the pad's window beside it
    // or on another screen.
    void show();

    frmVelnorDemo& window() { return *m_window; }
    sim::PadWindow& padWindow() { return *m_padWindow; }

private:
    pad::PictureTable m_pictures;
    QElapsedTimer m_clock;
    sim::SimulatedPad m_device;
    DesktopPlatform m_platform;
    std::unique_ptr<sim::PadWindow> m_padWindow;
    std::unique_ptr<frmVelnorDemo> m_window;
};

} // namespace window
