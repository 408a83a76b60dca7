#pragma once

// The real pad, where the system has one: on Windows a registered pad control (the pad maker's,
// "PENVOXLib.Penvox", unless another ProgID is named), created in-process, hosted in place as
// Penvox1 inside a native widget and driven late-bound through the adapter, with DrawBitmap's
// picture handles turned into native bitmaps. This is the one place that puts that together;
// the pad assembly (padassembly.h) alone opens it, for pickup-demo when the control is
// registered or named and for pickup-replay --pad com. Elsewhere (Linux) no control is ever
// registered and the program runs on the simulated pad.
//
// Our own virtual pad (vpad/identity.h), known by its class and never by its name, also takes a
// customer's pen from a program that plays one: through its pad window, as the system's mouse
// messages.

#include "pad/dispatchtarget.h"
#include "pad/picturetable.h"
#include "sim/padview.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace window {

// The pad maker's control: the one a program opens unless it is given another ProgID.
inline constexpr char kPadProgId[] = "PENVOXLib.Penvox";

class RealPad {
public:
    // Receives the message of the first failure once no call of the control into the program
    // is on the stack; is expected not to return (it ends the program).
    using FailureHandler = std::function<void(const std::string& message)>;

    virtual ~RealPad() = default;

    // What the window talks to: the adapter over the control. The control is activated in
    // place at the first crossing, in the widget the window has placed by then as Penvox1; a
    // failure there throws std::runtime_error naming the ProgID.
    virtual pad::DispatchTarget& target() = 0;

    // The native widget that stands as Penvox1; the window takes it over (once) and gives it
    // Penvox1's geometry, which the control follows.
    virtual QWidget* takeWidget() = 0;

    // The program failed: nothing more reaches the control, none of its events a handler, and
    // the message goes to the failure handler once the control's call into the program (if one
    // is on the stack) has returned. The window's failures come here.
    virtual void fail(const std::string& message) = 0;

    // The program ends now, from wherever it is (a handler inside the control's event), and
    // returns to no one: the control lets go of the program's sink, is closed and released here,
    // as the close would, and nothing more reaches it. Call it only right before the process
    // ends, since the control may be released inside its own call.
    virtual void closeNow() = 0;

    // The ProgID the control was created by.
    virtual const std::string& progId() const = 0;

    // True on the virtual pad, whose pad window takes a pen; a real pad's pen is the customer's.
    virtual bool takesPen() const = 0;
    // A pen sample at a display pixel, sent to the virtual pad's window as the mouse would send
    // it, at the pixel's centre; after a pen up, the events the control posted for it are handled
    // before this returns, so they come in the order the simulated pad raises them. Throws
    // std::runtime_error when the pad has no such window (or is not the virtual pad).
    virtual void pen(sim::PadView::PenPhase phase, QPoint displayPixel) = 0;
};

// True where a pad control can be registered at all (Windows).
bool realPadsExist();

// The control registered as progId, made ready to be hosted, or null only when no such ProgID is
// registered anywhere (win::findRegisteredControl; always, where no real pads exist). Needs a
// QApplication on the window platform, whose windows are native. Throws std::runtime_error,
// naming the ProgID and why, for every other failure: a registration that cannot be read or
// used, or a control that cannot be created; the program must not fall back to the simulated pad
// then. pictures must outlive the pad.
std::unique_ptr<RealPad> openRegisteredPad(const std::string& progId, const pad::PictureTable& pictures,
                                           RealPad::FailureHandler onFailure);

// Says on the debug output, in one line, which pad the program drives, where there is a choice:
// the control real names, or the simulated pad because progId is not registered.
void announcePad(const RealPad* real, const std::string& progId);

} // namespace window
