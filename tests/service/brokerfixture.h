#pragma once

// A broker over a simulated pad as the service holds one (a device made anew at power-on
// behind one target, its crossings and events traced), and pages that record what they are
// sent and how they were closed.

#include "pad/picturetable.h"
#include "pad/tracingtarget.h"
#include "service/padhost.h"
#include "service/padsession.h"
#include "sim/simulatedpad.h"
#include "tests/support/recordingtarget.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace servicetest {

// The one target the host gives, in front of whichever device is behind it. A test may have
// the next crossing raise an event inside it, or fail as a control can.
class DeviceLine : public pad::DispatchTarget {
public:
    void attach(pad::DispatchTarget& device)
    {
        m_device = &device;
        device.setEventSink([this](int index) { raiseEvent(index); });
    }
    pad::Result invoke(int id, pad::InvokeKind kind, const pad::Args& args) override
    {
        if (m_failNext) {
            m_failNext = false;
            throw std::runtime_error("the control failed");
        }
        if (m_insideNext)
            std::exchange(m_insideNext, {})();
        return m_device->invoke(id, kind, args);
    }
    // What happens inside the next crossing, before the device answers it: an event raised, or
    // a message let in by a control that runs the message loop inside its call.
    void insideNext(std::function<void()> what) { m_insideNext = std::move(what); }
    void raiseInsideNext(int index)
    {
        insideNext([this, index] { raiseEvent(index); });
    }
    void failNext() { m_failNext = true; }
    void raise(int index) { raiseEvent(index); }

private:
    pad::DispatchTarget* m_device = nullptr;
    std::function<void()> m_insideNext;
    bool m_failNext = false;
};

class SimHost : public padservice::PadHost {
public:
    SimHost() { powerOn(); }
    pad::DispatchTarget& target() override { return m_line; }
    pad::PictureTable& pictures() override { return m_pictures; }
    std::string kind() const override { return "simulated"; }
    std::string progId() const override { return {}; }
    void powerOn() override
    {
        m_device = std::make_unique<sim::SimulatedPad>(m_pictures, [this] { return m_now += 5; });
        m_line.attach(*m_device);
        m_device->addDisplayObserver([this](const QRect&) {
            if (m_displayChanged)
                m_displayChanged();
        });
        ++powerOns;
        if (m_displayChanged)
            m_displayChanged();
    }
    // As a control's, when the test says its display cannot be read.
    const QImage* display() const override { return readsDisplay ? &m_device->display() : nullptr; }
    void watchDisplay(std::function<void()> changed) override { m_displayChanged = std::move(changed); }
    bool takesPen() const override { return true; }
    void pen(PenPhase phase, QPoint at) override
    {
        if (phase == PenPhase::Down)
            m_device->penDown(at);
        else if (phase == PenPhase::Move)
            m_device->penMove(at);
        else
            m_device->penUp(at);
    }

    sim::SimulatedPad& device() { return *m_device; }
    DeviceLine& line() { return m_line; }
    int powerOns = 0;
    bool readsDisplay = true;

private:
    std::function<void()> m_displayChanged;
    pad::PictureTable m_pictures;
    std::int64_t m_now = 0;
    DeviceLine m_line;
    std::unique_ptr<sim::SimulatedPad> m_device;
};

// What a page was sent, in order, and its close.
struct PageRecord {
    std::vector<std::string> sent;
    std::optional<padservice::Closing> closed;
    std::string take()
    {
        std::string all;
        for (const std::string& message : sent)
            all += message + "\n";
        sent.clear();
        return all;
    }
};

struct Broker {
    explicit Broker(const padservice::Limits& limits = {})
        : broker(host, traced, limits, padservice::HelloFacts{"0.1", "simulated", ""},
                 [this](const std::string& line) { trace.sink()(line); })
    {
    }

    // A page whose server, at a close, sends the closing message and calls gone() at once, as
    // it may.
    // ownOrigin: a page of the service's own origin.
    std::unique_ptr<padservice::PageSession> open(PageRecord& record, bool ownOrigin = false)
    {
        auto session = std::make_shared<padservice::PageSession*>(nullptr);
        auto page = broker.open({[&record](const std::string& text) { record.sent.push_back(text); },
                                 [&record, session](const padservice::Closing& closing) {
                                     record.closed = closing;
                                     record.sent.push_back(padservice::closingMessage(closing));
                                     (*session)->gone();
                                 },
                                 ownOrigin});
        *session = page.get();
        return page;
    }

    SimHost host;
    testsupport::TraceText trace;
    pad::TracingTarget traced{host.target(), trace.sink(), {}, pad::EventLines::LeftToReceiver};
    padservice::PadBroker broker;
};

inline constexpr const char* kHello = R"({"hello":1})";

// A picture message: the request's number and the handle, little-endian, then the file.
inline std::string pictureMessage(std::uint32_t req, std::uint32_t handle, const QByteArray& file)
{
    std::string message;
    for (const std::uint32_t word : {req, handle}) {
        for (int i = 0; i < 4; ++i)
            message += char((word >> (8 * i)) & 0xFF);
    }
    message.append(file.constData(), std::size_t(file.size()));
    return message;
}

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace servicetest
