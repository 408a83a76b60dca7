#pragma once

#include "desktopplatform.h"
#include "frmvelnordemo.h"
#include "picturetable.h"
#include "simulatedpad.h"

#include <QElapsedTimer>

#include <memory>

namespace window {

// The whole program put together: the pictures, the simulated pad on the real clock, the real
// platform, and the operator window, whose construction has run Load. Needs a QApplication.
class PickupDemo {
public:
    PickupDemo();
    frmVelnorDemo& window() { return *m_window; }

private:
    pad::PictureTable m_pictures;
    QElapsedTimer m_clock;
    sim::SimulatedPad m_device;
    DesktopPlatform m_platform;
    std::unique_ptr<frmVelnorDemo> m_window;
};

} // namespace window
