#include "window/pickupdemo.h"

#include "generated/applicationid.h"
#include "window/afterfirstpaint.h"
#include "window/programicon.h"

#include <QApplication>

namespace window {

PickupDemo::PickupDemo(const Options& options)
    : m_pad({.choice = options.padProgId ? PadChoice::Registered : PadChoice::RegisteredElseSimulated,
             .progId = options.padProgId.value_or(std::string()), .clock = {}, .customerWindow = true,
             .onFailure = reportFailureAndExit})
    , m_log(options.pickupLog ? std::make_shared<SignatureLog>(*options.pickupLog, m_pad.source()) : nullptr)
    , m_sessionEnd([this] { m_pad.window().close(); })
{
    // The desktop's entry for the program shows its icon.
    QGuiApplication::setDesktopFileName(QLatin1String(program::kApplicationId));
    workflow::SignatureKeeper keep;
    if (m_log)
        keep = [log = m_log](const workflow::SignedPickup& pickup) { log->keep(pickup); };
    m_pad.assemble(m_pad.pad(), m_platform, std::move(keep));
}

void PickupDemo::show()
{
    m_pad.show();
    // On a real display the window system is handed the icon at every size, each decoded, as a
    // window is made: milliseconds the first frame need not wait for, since it does not show
    // the icon. Asked for after the pad's window, so it comes before that window opens.
    afterFirstPaint(m_pad.window(), [] { QApplication::setWindowIcon(programIcon()); });
}

} // namespace window
