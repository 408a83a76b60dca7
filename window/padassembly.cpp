#include "window/padassembly.h"

#include "sim/padview.h"
#include "sim/padwindow.h"
#include "sim/signaturedata.h"
#include "window/accessiblerole.h"
#include "window/afterfirstpaint.h"
#include "window/realpad.h"

#include <QPushButton>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace window {

namespace {

// The simulated pad's ink text says in its first lines how many points it holds; so does the
// virtual pad's, the same device as a control. A real control's text is its maker's own.
std::optional<bool> simulatedInk(std::string_view inkText)
{
    try {
        return sim::SignatureData::pointCount(inkText) > 0;
    } catch (const sim::SignatureData::Malformed&) {
        return std::nullopt;
    }
}

} // namespace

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

PadSource PadAssembly::source() const
{
    if (!m_realPad)
        return {PadSource::Kind::Simulated, {}};
    // The virtual pad is known by its class, whatever ProgID it was created by.
    return {m_realPad->takesPen() ? PadSource::Kind::Virtual : PadSource::Kind::Control, m_realPad->progId()};
}

void PadAssembly::assemble(pad::DispatchTarget& padLine, workflow::Platform& platform, workflow::SignatureKeeper keep)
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
    // Only our own pads' ink text can be read; the virtual pad is the one a program may pen.
    workflow::InkTextReader readInk;
    if (!m_realPad || m_realPad->takesPen())
        readInk = simulatedInk;
    // At an end that nothing unwinds from, the control still goes as the close lets it go: its
    // events disconnected, closed and released, as its maker expects of a host. The simulated pad
    // has nothing to let go of.
    if (auto* immediate = dynamic_cast<ImmediateEnd*>(&platform); immediate && m_realPad)
        immediate->beforeEnd([pad = m_realPad.get()] { pad->closeNow(); });
    m_window = std::make_unique<frmVelnorDemo>(padLine, penvox1, m_pictures, platform, std::move(onFailure),
                                               std::move(readInk), std::move(keep));
    m_view = view;
    if (!m_padWindow)
        return;
    // A pad window closed by mistake comes back when the next customer's pickup begins.
    QObject::connect(m_window->cmdStart(), &QPushButton::clicked, m_padWindow.get(), &QWidget::show);
    // A window of its own to a screen reader, named by its title. Penvox1 alone says what the pad
    // shows: the same screen said from here as well would be heard twice.
    setAccessibleRole(*m_padWindow, QAccessible::Window);
}

void PadAssembly::show()
{
    m_window->show();
    // The operator's keyboard from the start: where no window manager gives it (the X focus then
    // follows the pointer), the program takes it. The pad's window never does.
    m_window->activateWindow();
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
