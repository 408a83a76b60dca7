#include "window/pickupdemo.h"

#include "generated/applicationid.h"
#include "window/programicon.h"

#include <QApplication>

namespace window {

PickupDemo::PickupDemo(const std::optional<std::string>& padProgId)
    : m_pad({.choice = padProgId ? PadChoice::Registered : PadChoice::RegisteredElseSimulated,
             .progId = padProgId.value_or(std::string()), .clock = {}, .customerWindow = true,
             .onFailure = reportFailureAndExit})
    , m_sessionEnd([this] { m_pad.window().close(); })
{
    // Every window of the program, and the desktop's entry for it, show the program's icon.
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(program::kApplicationId));
    m_pad.assemble(m_pad.pad(), m_platform);
}

} // namespace window
