#include "service/padhost.h"

#include "service/padhost_sim.h"
#include "window/realpad.h"

#include <QCloseEvent>
#include <QString>
#include <QWidget>

#include <stdexcept>

namespace padservice {

namespace {

// Penvox1's size in the operator window: the rectangle a pad control is made to fill.
constexpr QSize kControlSize(273, 161);

// The service's own small window that the control stands in, as Penvox1 stands in the operator
// window. Closing it hides it until the pad is handed back for the next page: the control stays
// the service's until the service ends.
class ControlWindow final : public QWidget {
public:
    explicit ControlWindow(const std::string& progId)
    {
        setObjectName(QStringLiteral("padServiceControlWindow"));
        setWindowTitle(QStringLiteral("Pad service: %1").arg(QString::fromStdString(progId)));
        setFixedSize(kControlSize);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        hide();
    }
};

sim::PadView::PenPhase viewPhase(PadHost::PenPhase phase)
{
    switch (phase) {
    case PadHost::PenPhase::Down:
        return sim::PadView::PenPhase::Down;
    case PadHost::PenPhase::Move:
        return sim::PadView::PenPhase::Move;
    case PadHost::PenPhase::Up:
        break;
    }
    return sim::PadView::PenPhase::Up;
}

class ControlHost final : public PadHost {
public:
    ControlHost(const PadChoice& choice, std::function<void(const std::string&)> onFailure)
        : m_showWindow(choice.padWindow)
        , m_pad(window::openRegisteredPad(choice.progId, m_pictures, std::move(onFailure)))
    {
        if (!m_pad)
            throw std::runtime_error("cannot use the pad control \"" + choice.progId + "\": no such ProgID is registered");
        m_window = std::make_unique<ControlWindow>(choice.progId);
        QWidget* control = m_pad->takeWidget();
        control->setObjectName(QStringLiteral("Penvox1"));
        control->setParent(m_window.get());
        control->setGeometry(QRect(QPoint(0, 0), kControlSize));
        // The control is activated in place at the first crossing, in the native window the
        // widget has by then; shown or not, the window is there.
        if (m_showWindow)
            m_window->show();
    }

    // As the operator window's close ends: the control's events go first, then Penvox1's window
    // (its destruction closes the control), then the control itself and the bitmaps it was sent.
    ~ControlHost() override { m_pad->target().dropEvents(); }

    pad::DispatchTarget& target() override { return m_pad->target(); }
    pad::PictureTable& pictures() override { return m_pictures; }

    std::string kind() const override { return m_pad->takesPen() ? "virtual" : "control"; }
    std::string progId() const override { return m_pad->progId(); }

    // A control keeps its own state; nothing can make it new. Its window, closed by mistake,
    // opens again for the next page, as the simulated pad's does.
    void powerOn() override
    {
        if (m_showWindow)
            m_window->show();
    }

    bool takesPen() const override { return m_pad->takesPen(); }

    void pen(PenPhase phase, QPoint displayPixel) override { m_pad->pen(viewPhase(phase), displayPixel); }

private:
    bool m_showWindow;
    pad::PictureTable m_pictures;   // before the pad, which holds on to it
    std::unique_ptr<window::RealPad> m_pad;
    std::unique_ptr<ControlWindow> m_window;   // after the pad: it goes first
};

} // namespace

std::unique_ptr<PadHost> openPad(const PadChoice& choice, std::function<void(const std::string&)> onFailure)
{
    if (choice.progId.empty())
        return openSimulatedPad(choice);
    return std::make_unique<ControlHost>(choice, std::move(onFailure));
}

} // namespace padservice
