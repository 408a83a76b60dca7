#pragma once

#include "pad/picturetable.h"
#include "sim/simulatedpad.h"
#include "window/desktopplatform.h"
#include "window/frmvelnordemo.h"
#include "window/realpad.h"

#include <QElapsedTimer>

#include <memory>

namespace sim {
class PadWindow;
} // namespace sim

namespace window {

// The whole program put together, and the one place that chooses its pad: the pad control when
// one is registered (Windows), hosted as Penvox1; otherwise the simulated pad on the real clock
// with its view as Penvox1 and its own window for the customer. Then the real platform, the
// program's icon, and the operator window, whose construction has run Load. Needs a
// QApplication. A registered control that cannot be created throws, naming it: the program
// does not fall back to the simulated pad then.
class PickupDemo {
public:
    PickupDemo();
    ~PickupDemo();

    // Shows the operator window and, on the simulated pad, right after its first paint, the
    // pad's window beside it or on another screen.
    void show();

    frmVelnorDemo& window() { return *m_window; }
    // The simulated pad's own window; the program must be on the simulated pad.
    sim::PadWindow& padWindow() { return *m_padWindow; }

private:
    pad::PictureTable m_pictures;
    std::unique_ptr<RealPad> m_realPad;
    QElapsedTimer m_clock;
    std::unique_ptr<sim::SimulatedPad> m_device;
    DesktopPlatform m_platform;
    std::unique_ptr<sim::PadWindow> m_padWindow;
    std::unique_ptr<frmVelnorDemo> m_window;
};

} // namespace window
