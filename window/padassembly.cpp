#include "window/padassembly.h"

#include "sim/padview.h"
#include "sim/padwindow.h"
#include "window/accessiblepad.h"
#include "window/afterfirstpaint.h"
#include "window/realpad.h"

#include <QPushButton>

#include <stdexcept>
#include <string>

namespace window {

PadAssembly::PadAssembly(Setup setup)
    : m_onFailure(std::move(setup.onFailure))
    , m_customerWindow(setup.customerWindow)
{
    if (setup.choice != PadChoice::Simulated) {
        const std::string progId = setup.progId.empty() ? std::string(kPadProgId) : setup.progId;
        m_realPad = openRegisteredPad(progId, m_pictures, m_onFailure);
        if (setup.choice == PadChoice::RegisteredElseSimulated)
            announcePad(m_realPad.get(), progId);
        else if (!m_realPad)
            throw std::runtime_error("no pad control \"" + progId + "\" is registered");
    }
    if (m_realPad) {
        m_pad = &m_realPad->target();
        return;
    }
    sim::SimulatedPad::Clock clock = std::move(setup.clock);
    if (!clock) {
        m_clock.start();
        clock = [this] { return std::int64_t(m_clock.elapsed()); };
    }
    m_device = std::make_unique<sim::SimulatedPad>(m_pictures, std::move(clock));
    m_pad = m_device.get();
}

PadAssembly::~PadAssembly() = default;

bool PadAssembly::registeredControlsExist()
{
    return realPadsExist();
}

const char* PadAssembly::registeredControlName()
{
    return kPadProgId;
}

bool PadAssembly::takesPen() const
{
    return !m_realPad || m_realPad->takesPen();
}

void PadAssembly::pen(sim::PadView::PenPhase phase, QPoint displayPixel)
{
    if (m_realPad) {
        m_realPad->pen(phase, displayPixel);
        return;
    }
    if (!m_view)
        throw std::logic_error("the simulated pad takes the pen through Penvox1, which is not assembled");
    m_view->pen(phase, displayPixel);
}

void PadAssembly::assemble(pad::DispatchTarget& padLine, workflow::Platform& platform)
{
    if (m_window)
        throw std::logic_error("the operator window was assembled already");
    // A real pad is a device of its own: the control's window in Penvox1 is all there is. The
    // simulated pad's view is taken over by the window.
    sim::PadView* view = nullptr;
    QWidget* penvox1 = nullptr;
    if (m_realPad) {
        penvox1 = m_realPad->takeWidget();
    } else {
        if (m_customerWindow)
            m_padWindow = std::make_unique<sim::PadWindow>(*m_device);
        view = new sim::PadView(*m_device);
        penvox1 = view;
    }
    // On the control, a failure stops it at once and is said once its call into us has returned.
    frmVelnorDemo::FailureHandler onFailure = m_onFailure;
    if (m_realPad)
        onFailure = [pad = m_realPad.get()](const std::string& message) { pad->fail(message); };
    m_window = std::make_unique<frmVelnorDemo>(padLine, penvox1, m_pictures, platform, std::move(onFailure));
    m_view = view;
    if (!m_padWindow)
        return;
    // A pad window closed by mistake comes back when the next customer's pickup begins.
    QObject::connect(m_window->cmdStart(), &QPushButton::clicked, m_padWindow.get(), &QWidget::show);
    // The customer's window says what the pad shows as Penvox1 does: the window, and the view in it.
    for (QWidget* shown : {static_cast<QWidget*>(m_padWindow.get()), static_cast<QWidget*>(&m_padWindow->view())}) {
        nameAsPad(*shown);
        describePad(*shown, m_window->padDescription());
        QObject::connect(m_window.get(), &frmVelnorDemo::padDescribed, shown,
                         [shown](const QString& description) { describePad(*shown, description); });
    }
}

void PadAssembly::show()
{
    m_window->show();
    if (!m_padWindow)
        return;
    // The operator window first: the pad's window opens once the operator's has been drawn, so
    // the program is as quick to its first paint as a window of its own.
    afterFirstPaint(*m_window, [this] {
        m_padWindow->placeFor(*m_window);
        m_padWindow->show();
    });
}

void PadAssembly::destroyWindow()
{
    m_view = nullptr;
    m_window.reset();
}

} // namespace window
