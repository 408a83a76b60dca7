#pragma once

// The operator window, frmVelnorDemo: the three values of a pickup, the Begin button, and the
// pad control Penvox1, with the hidden canvases and images that hold the pictures the pad
// receives. The window drives whatever pad it is given: it talks to the pad through one
// pad::DispatchTarget and places the widget that stands for it as Penvox1 (the simulated pad's
// view, or on Windows the hosted control), knowing neither; the program's assembly chooses
// both. The window owns the demo workflow and wires it: construction runs Load before the
// window can be shown; Begin runs on cmdStart; the pad's events 10 and 11 run CheckKeys and
// TidyInk; closing runs ReleasePad from QueryUnload and again from Unload, and never cancels.
// One handler at a time: what a pause lets through to the window (a click a screen reader makes,
// an event the pad raises, a close) waits until the handler that paused has returned, then goes
// in the order it came, from the event loop.
//
// No handler lets an exception escape into Qt: every failure goes, with its one clear message,
// to the failure handler the creator gives, which ends the program; from then on no handler
// runs, so nothing more reaches the pad while the message is shown. The pad's events stop (see
// PadControl::stopEvents) at the first failure, when the close begins, once the program has
// asked to end, and before the window's handlers go.

#include "pad/padcontrol.h"
#include "pad/picturetable.h"
#include "workflow/demoworkflow.h"
#include "workflow/platform.h"

#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QPushButton;

namespace window {

namespace Ui {
class frmVelnorDemo;
} // namespace Ui

class frmVelnorDemo : public QWidget {
    Q_OBJECT

public:
    // Receives the message of the first failure and ends the program: at once, or, on the
    // registered control, once the control's call into the program has returned. The window
    // runs no handler after it either way.
    using FailureHandler = std::function<void(const std::string& message)>;

    // padLine: what the workflow talks to, the pad itself or a decorator around it (a trace).
    // padWidget: what stands in the window as Penvox1; the window takes it over, names it and
    // places it at Penvox1's geometry before Load runs. readInk: how to read this pad's ink text,
    // where whoever chose the pad knows (see workflow::InkTextReader); keep: where a signed pickup
    // is kept, if anywhere (a keeper's failure is the OK's). Runs Load; a failure there throws.
    frmVelnorDemo(pad::DispatchTarget& padLine, QWidget* padWidget, pad::PictureTable& pictures,
                  workflow::Platform& platform, FailureHandler onFailure, workflow::InkTextReader readInk = {},
                  workflow::SignatureKeeper keep = {}, QWidget* parent = nullptr);
    ~frmVelnorDemo() override;

    const workflow::DemoWorkflow& demo() const { return m_demo; }

    // What the pad shows now, in words, as Penvox1 describes it to a screen reader (it alone
    // speaks for the pad); padDescribed tells each change.
    QString padDescription() const;

signals:
    // The pad's screen changed; Penvox1 already says so.
    void padDescribed(const QString& description);

public:
    // The operator's controls, for those who act as the operator (pickup-replay, the tests):
    // values go in through the boxes and Begin through cmdStart's click.
    QComboBox* cboName() const;
    QComboBox* cboNumber() const;
    QComboBox* cboInsurance() const;
    QPushButton* cmdStart() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpControls(QWidget* padWidget);
    void cmdStart_Click();
    void QueryUnload();
    void Unload();
    void showValuePictures();
    void guarded(const std::function<void()>& handler);
    void run(const std::function<void()>& handler);
    void padEvent(const std::function<void()>& handler);
    bool mustWait() const;
    void takeWaitingLater();
    void takeWaiting();

    // The form's controls, by the names the form gives them; Penvox1 is the pad's widget.
    std::unique_ptr<Ui::frmVelnorDemo> m_ui;
    pad::PictureTable& m_pictures;
    pad::PadControl m_pad;
    workflow::DemoWorkflow m_demo;
    FailureHandler m_onFailure;
    bool m_failed = false;   // a failure was handed on: no handler runs again
    bool m_handling = false;   // a handler runs (and may be held in a pause)
    std::deque<std::function<void()>> m_waiting;   // what came while it ran, in order
    bool m_takingWaiting = false;
};

} // namespace window
