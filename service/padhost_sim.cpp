#include "service/padhost_sim.h"

#include "sim/padwindow.h"
#include "sim/simulatedpad.h"

#include <QElapsedTimer>
#include <QRect>

#include <stdexcept>
#include <utility>

namespace padservice {

namespace {

// The one target the broker and the trace hold, in front of whichever device is powered on now;
// each device's events come out of it.
class DeviceLine : public pad::DispatchTarget {
public:
    void attach(sim::SimulatedPad& device)
    {
        m_device = &device;
        device.setEventSink([this](int index) { raiseEvent(index); });
    }
    pad::Result invoke(int id, pad::InvokeKind kind, const pad::Args& args) override
    {
        return m_device->invoke(id, kind, args);
    }

private:
    sim::SimulatedPad* m_device = nullptr;
};

class SimulatedHost : public PadHost {
public:
    explicit SimulatedHost(const PadChoice& choice)
        : m_clock(choice.clock)
        , m_padWindow(choice.padWindow)
    {
        if (!m_clock) {
            m_started.start();
            m_clock = [this] { return std::int64_t(m_started.elapsed()); };
        }
        makeDevice();
        if (m_window)
            m_window->show();
    }
    pad::DispatchTarget& target() override { return m_line; }
    pad::PictureTable& pictures() override { return m_pictures; }
    std::string kind() const override { return "simulated"; }
    std::string progId() const override { return {}; }

    void powerOn() override
    {
        // The pad's window shows one device: a new one gets a new window where the last one was,
        // shown again if it was closed by mistake, for the next page's customer.
        const QRect placed = m_window ? m_window->geometry() : QRect();
        m_window.reset();
        makeDevice();
        if (m_window) {
            m_window->setGeometry(placed);
            m_window->show();
        }
        if (m_displayChanged)
            m_displayChanged();   // the new device's display is blank
    }

    bool takesPen() const override { return true; }
    void pen(PenPhase phase, QPoint displayPixel) override
    {
        // The device has one pen: a customer's on the pad's window keeps it until it comes up.
        if (!m_device->claimPen(this))
            throw std::runtime_error("the pen is down on the pad's window");
        switch (phase) {
        case PenPhase::Down:
            m_device->penDown(displayPixel);
            break;
        case PenPhase::Move:
            m_device->penMove(displayPixel);
            break;
        case PenPhase::Up:
            m_device->penUp(displayPixel);
            m_device->releasePen(this);
            break;
        }
    }

    const QImage* display() const override { return &m_device->display(); }
    void watchDisplay(std::function<void()> changed) override { m_displayChanged = std::move(changed); }

private:
    void makeDevice()
    {
        m_device = std::make_unique<sim::SimulatedPad>(m_pictures, m_clock);
        m_line.attach(*m_device);
        m_device->addDisplayObserver([this](const QRect&) {
            if (m_displayChanged)
                m_displayChanged();
        });
        if (m_padWindow)
            m_window = std::make_unique<sim::PadWindow>(*m_device);
    }

    pad::PictureTable m_pictures;
    QElapsedTimer m_started;
    sim::SimulatedPad::Clock m_clock;
    bool m_padWindow;
    DeviceLine m_line;
    std::function<void()> m_displayChanged;
    std::unique_ptr<sim::SimulatedPad> m_device;
    std::unique_ptr<sim::PadWindow> m_window;   // after the device: its view goes first
};

} // namespace

std::unique_ptr<PadHost> openSimulatedPad(const PadChoice& choice)
{
    return std::make_unique<SimulatedHost>(choice);
}

} // namespace padservice
