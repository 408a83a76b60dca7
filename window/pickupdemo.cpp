#include "window/pickupdemo.h"

#include "pad/programicon.h"

#include <QApplication>

namespace window {

PickupDemo::PickupDemo()
    : m_pad({.choice = PadChoice::RegisteredElseSimulated, .clock = {}, .customerWindow = true,
             .onFailure = reportFailureAndExit})
{
    // Every window of the program, and the desktop's entry for it, show the program's icon.
    QApplication::setWindowIcon(pad::programIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(pad::kApplicationId));
    m_pad.assemble(m_pad.pad(), m_platform);
}

} // namespace window
