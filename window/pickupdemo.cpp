#include "window/pickupdemo.h"

#include "pad/programicon.h"
#include "sim/padview.h"

#include <QApplication>

namespace window {

PickupDemo::PickupDemo()
    : m_device(m_pictures, [this] { return std::int64_t(m_clock.elapsed()); })
{
    m_clock.start();
    // Every window of the program, and the desktop's entry for it, show the program's icon.
    QApplication::setWindowIcon(pad::programIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(pad::kApplicationId));
    // The window takes the view over as Penvox1.
    m_window = std::make_unique<frmVelnorDemo>(m_device, new sim::PadView(m_device), m_pictures, m_platform,
                                               reportFailureAndExit);
}

} // namespace window
