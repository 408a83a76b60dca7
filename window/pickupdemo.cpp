#include "window/pickupdemo.h"

#include "pad/programicon.h"
#include "sim/padview.h"
#include "sim/padwindow.h"

#include <QApplication>
#include <QPushButton>

namespace window {

PickupDemo::PickupDemo()
    : m_device(m_pictures, [this] { return std::int64_t(m_clock.elapsed()); })
{
    m_clock.start();
    // Every window of the program, and the desktop's entry for it, show the program's icon.
    QApplication::setWindowIcon(pad::programIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(pad::kApplicationId));
    m_padWindow = std::make_unique<sim::PadWindow>(m_device);
    // The window takes the view over as Penvox1.
    m_window = std::make_unique<frmVelnorDemo>(m_device, new sim::PadView(m_device), m_pictures, m_platform,
                                               reportFailureAndExit);
    // A pad window closed by mistake comes back when the next customer's pickup begins.
    QObject::connect(m_window->cmdStart, &QPushButton::clicked, m_padWindow.get(), &QWidget::show);
}

PickupDemo::~PickupDemo() = default;

void PickupDemo::show()
{
    m_window->show();
    m_padWindow->placeFor(*m_window);
    m_padWindow->show();
}

} // namespace window
