#include "window/pickupdemo.h"

#include "sim/padview.h"

namespace window {

PickupDemo::PickupDemo()
    : m_device(m_pictures, [this] { return std::int64_t(m_clock.elapsed()); })
{
    m_clock.start();
    // The window takes the view over as Penvox1.
    m_window = std::make_unique<frmVelnorDemo>(m_device, new sim::PadView(m_device), m_pictures, m_platform,
                                               reportFailureAndExit);
}

} // namespace window
