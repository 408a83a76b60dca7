#include "window/pickupdemo.h"

#include "generated/applicationid.h"
#include "sim/padview.h"
#include "sim/padwindow.h"
#include "window/programicon.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace window {

PickupDemo::PickupDemo()
    : m_realPad(openRegisteredPad(m_pictures, reportFailureAndExit))
{
    announcePad(m_realPad.get());
    // Every window of the program, and the desktop's entry for it, show the program's icon.
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(program::kApplicationId));
    if (m_realPad) {
        // A real pad is a device of its own: the control's window in Penvox1 is all there is.
        m_window = std::make_unique<frmVelnorDemo>(m_realPad->target(), m_realPad->takeWidget(), m_pictures, m_platform,
                                                   reportFailureAndExit);
        return;
    }
    m_clock.start();
    m_device = std::make_unique<sim::SimulatedPad>(m_pictures, [this] { return std::int64_t(m_clock.elapsed()); });
    m_padWindow = std::make_unique<sim::PadWindow>(*m_device);
    // The window takes the view over as Penvox1.
    m_window = std::make_unique<frmVelnorDemo>(*m_device, new sim::PadView(*m_device), m_pictures, m_platform,
                                               reportFailureAndExit);
    // A pad window closed by mistake comes back when the next customer's pickup begins.
    QObject::connect(m_window->cmdStart(), &QPushButton::clicked, m_padWindow.get(), &QWidget::show);
}

PickupDemo::~PickupDemo() = default;

namespace {

// Runs once, right after the watched window's first paint.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QObject* parent, std::function<void()> then)
        : QObject(parent)
        , m_then(std::move(then))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_then();
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

} // namespace

void PickupDemo::show()
{
    m_window->show();
    if (!m_padWindow)
        return;
    // The operator window first: the pad's window opens once the operator's has been drawn, so
    // the program is as quick to its first paint as a window of its own.
    m_window->installEventFilter(new AfterFirstPaint(m_window.get(), [this] {
        m_padWindow->placeFor(*m_window);
        m_padWindow->show();
    }));
}

} // namespace window
