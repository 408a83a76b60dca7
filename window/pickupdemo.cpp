#include "pickupdemo.h"

namespace window {

PickupDemo::PickupDemo()
    : m_device(m_pictures, [this] { return std::int64_t(m_clock.elapsed()); })
{
    m_clock.start();
    m_window = std::make_unique<frmVelnorDemo>(m_device, m_device, m_pictures, m_platform, reportFailureAndExit);
}

} // namespace window
