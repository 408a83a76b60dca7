#pragma once

// The operator window, frmVelnorDemo: the three values of a pickup, the Begin button, and the
// pad control Penvox1 (here the simulated pad's view), with the hidden canvases and images
// that hold the pictures the pad receives. The window owns the demo workflow and wires it:
// construction runs Load before the window can be shown; Begin runs on cmdStart; the pad's
// events 10 and 11 run CheckKeys and TidyInk; closing runs ReleasePad from QueryUnload and
// again from Unload, and never cancels.
//
// No handler lets an exception escape into Qt: every failure goes, with its one clear message,
// to the failure handler the creator gives, which ends the program.

#include "demoworkflow.h"
#include "padcontrol.h"
#include "picturetable.h"
#include "platform.h"

#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace sim {
class PadView;
class SimulatedPad;
} // namespace sim

class frmVelnorDemo : public QWidget {
    Q_OBJECT

public:
    // Receives the message of a failure; is expected not to return (it ends the program).
    using FailureHandler = std::function<void(const std::string& message)>;

    // device: the pad shown as Penvox1. padLine: what the workflow talks to, the device itself
    // or a decorator around it (a trace). Runs Load; a failure there throws.
    frmVelnorDemo(sim::SimulatedPad& device, pad::DispatchTarget& padLine, pad::PictureTable& pictures,
                  workflow::Platform& platform, FailureHandler onFailure, QWidget* parent = nullptr);
    ~frmVelnorDemo() override;

    workflow::DemoWorkflow& demo() { return m_demo; }

    // Controls by the names the window gives them.
    QComboBox* cboName = nullptr;
    QComboBox* cboNumber = nullptr;
    QComboBox* cboInsurance = nullptr;
    QPushButton* cmdStart = nullptr;
    sim::PadView* Penvox1 = nullptr;
    QLabel* PName = nullptr;
    QLabel* PNumbers = nullptr;
    QLabel* Insurance = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(sim::SimulatedPad& device);
    void cmdStart_Click();
    void QueryUnload();
    void Unload();
    void showValuePictures();
    void guarded(const std::function<void()>& handler);

    pad::PictureTable& m_pictures;
    pad::PadControl m_pad;
    workflow::DemoWorkflow m_demo;
    FailureHandler m_onFailure;
};
