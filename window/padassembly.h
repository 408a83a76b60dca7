#pragma once

// The pad put together with the operator window, for pickup-demo and pickup-replay alike: the
// one place that chooses between the simulated pad and the registered pad control, builds the
// widget that stands as Penvox1, and owns whichever pad it is: the simulated device (with, when
// asked for, its own window for the customer) or the hosted control, with the pictures both
// read and the operator window over it.
//
// It is made in two steps, since a caller may put something between the pad and the window (a
// trace, a platform that reads the display): construction chooses and opens the pad, so a
// control that cannot be used is said before the caller makes anything; assemble() then builds
// Penvox1 and the window, which runs Load. Needs a QApplication.

#include "pad/dispatchtarget.h"
#include "pad/picturetable.h"
#include "sim/padview.h"
#include "sim/simulatedpad.h"
#include "window/frmvelnordemo.h"
#include "window/padsource.h"

#include <QElapsedTimer>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>

namespace sim {
class PadWindow;
} // namespace sim

namespace window {

class RealPad;

// A platform whose end is immediate: the process ends inside endProgram, from within the handler
// that asked for it, and nothing unwinds (the real program's). The assembly gives it, when it is
// handed one, what must go before: the registered control, let go of as the close lets go of it.
class ImmediateEnd {
public:
    // step runs first thing in endProgram, once.
    virtual void beforeEnd(std::function<void()> step) = 0;

protected:
    ~ImmediateEnd() = default;
};

enum class PadChoice {
    RegisteredElseSimulated,   // the registered control where there is one, else the simulated pad
    Simulated,                 // the simulated pad, whatever is registered
    Registered,                // the registered control; none registered is an error
};

class PadAssembly {
public:
    struct Setup {
        PadChoice choice = PadChoice::RegisteredElseSimulated;
        // The registered control's ProgID; left empty, the pad maker's (registeredControlName()).
        std::string progId = {};
        // The simulated pad's clock in milliseconds; left empty, the real one from the device's
        // start.
        sim::SimulatedPad::Clock clock;
        // The simulated pad's own window, shown beside the operator window by show() and again
        // at each Begin; a headless run has none.
        bool customerWindow = false;
        // Takes every failure the pad or the window cannot throw to the caller (inside an event,
        // a window procedure or a handler); is expected not to return.
        frmVelnorDemo::FailureHandler onFailure;
    };

    // Throws std::runtime_error, naming the ProgID and why, when the chosen control is not
    // registered, or is registered but cannot be created: there is no fall back to the
    // simulated pad then. With RegisteredElseSimulated, says on the debug output which pad it is.
    explicit PadAssembly(Setup setup);
    ~PadAssembly();
    PadAssembly(const PadAssembly&) = delete;
    PadAssembly& operator=(const PadAssembly&) = delete;

    // True where a pad control can be registered at all (Windows), and the pad maker's ProgID,
    // the one used unless another is named.
    static bool registeredControlsExist();
    static const char* registeredControlName();

    // The pad itself; a caller that traces puts its decorator in front of it.
    pad::DispatchTarget& pad() { return *m_pad; }
    // The simulated device, whose display can be read back; null on the registered control.
    const sim::SimulatedPad* device() const { return m_device.get(); }
    // Which pad this is, as a signed pickup's record names it.
    PadSource source() const;

    // Builds Penvox1 (the simulated pad's view, or the control's native widget) and the operator
    // window on it, which talks to the pad through padLine (the pad, or a decorator in front of
    // it) and runs Load, whose failure throws. Once only; platform must outlive the window. A
    // platform that is an ImmediateEnd closes the registered control before the program ends.
    // keep, where given, keeps each signed pickup before its summary (and must outlive the window).
    void assemble(pad::DispatchTarget& padLine, workflow::Platform& platform, workflow::SignatureKeeper keep = {});

    // After assemble(), until destroyWindow().
    frmVelnorDemo& window() { return *m_window; }
    // The simulated pad's view standing as Penvox1, the pen entry in display pixels; null on the
    // registered control, whose pen is the customer's.
    sim::PadView* view() const { return m_view; }
    // The simulated pad's own window, made by assemble(); null on the registered control or
    // without customerWindow.
    sim::PadWindow* padWindow() const { return m_padWindow.get(); }

    // Whether a program may play a customer's pen on this pad: on the simulated pad, and on the
    // virtual pad (the registered control that is the simulated pad), not on a real pad.
    bool takesPen() const;
    // A pen sample at a display pixel, after assemble(): on the simulated pad at its view's pen
    // entry; on the virtual pad as the mouse on its pad window, the events of a pen up handled
    // before this returns. Either way the events come in the same order. Throws
    // std::runtime_error on a pad that takes no pen, or whose pen cannot be reached.
    void pen(sim::PadView::PenPhase phase, QPoint displayPixel);

    // Shows the operator window and, where there is one, right after its first paint, the pad's
    // own window beside it or on another screen.
    void show();

    // The operator window goes now, sending the pad what it sends as it goes, so a caller can
    // still see that before the pad itself goes with the assembly.
    void destroyWindow();

private:
    frmVelnorDemo::FailureHandler m_onFailure;
    bool m_customerWindow;
    pad::PictureTable m_pictures;
    std::unique_ptr<RealPad> m_realPad;
    QElapsedTimer m_clock;
    std::unique_ptr<sim::SimulatedPad> m_device;
    pad::DispatchTarget* m_pad = nullptr;
    std::unique_ptr<sim::PadWindow> m_padWindow;
    sim::PadView* m_view = nullptr;   // owned by the window, as Penvox1
    std::unique_ptr<frmVelnorDemo> m_window;
};

} // namespace window
