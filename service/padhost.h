#pragma once

// The one pad the service owns, chosen as our programs choose it: the simulated pad with its
// own pad window where there is a display (padhost_sim.cpp, on every system), or on Windows a
// registered control, the virtual pad included, hosted in a small window of the service's own
// (padhost_win.cpp; padhost_posix.cpp says there are none).

#include "pad/dispatchtarget.h"
#include "pad/picturetable.h"

#include <QImage>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>

namespace padservice {

class PadHost {
public:
    enum class PenPhase { Down, Move, Up };

    virtual ~PadHost() = default;

    // The pad; the same object for the host's whole life (the simulated pad's power-on behind it
    // makes a new device, not a new target). Its events come through its event sink.
    virtual pad::DispatchTarget& target() = 0;
    // The pictures DrawBitmap's handles name; the broker adds and frees page pictures in it.
    virtual pad::PictureTable& pictures() = 0;

    virtual std::string kind() const = 0;     // "simulated", "virtual" or "control"
    virtual std::string progId() const = 0;   // a control's ProgID; empty on the simulated pad

    // After a handover: the simulated pad is made as at power-on (display, store, key regions,
    // latches, ink, settings); a control cannot be, and this does nothing there.
    virtual void powerOn() = 0;

    // Whether a program may play a customer's pen (the simulated and the virtual pad), and a pen
    // sample at a display pixel; pen() throws std::runtime_error where it may not.
    virtual bool takesPen() const = 0;
    virtual void pen(PenPhase phase, QPoint displayPixel) = 0;

    // The visible display as the pad shows it, where the service can read it: the simulated
    // pad's. A control draws its own display inside itself, out of the service's reach: null.
    virtual const QImage* display() const { return nullptr; }
    // changed is called after each change of what display() shows (at once, inside the crossing,
    // pen sample or power-on that changed it); one at a time, empty to stop.
    virtual void watchDisplay(std::function<void()> changed) { (void)changed; }
};

struct PadChoice {
    // Empty: the simulated pad. Otherwise a registered control's ProgID (Windows only).
    std::string progId;
    // The simulated pad's own window, shown where there is a display.
    bool padWindow = true;
    // The simulated pad's clock: empty, the real one; else injected (a played pen advances it).
    std::function<std::int64_t()> clock;
};

// Throws std::runtime_error, naming the ProgID and why, when the control is not registered or
// cannot be made; there is no fall back to the simulated pad then. onFailure takes a failure the
// host cannot throw to a caller (inside a control's event); it is expected to end the program.
std::unique_ptr<PadHost> openPad(const PadChoice& choice, std::function<void(const std::string&)> onFailure);

} // namespace padservice
