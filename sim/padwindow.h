#pragma once

#include <QWidget>

class QScreen;

namespace sim {

class PadView;
class SimulatedPad;

// The simulated pad's own window: the customer's side of the counter. It shows the visible
// display crisp, at the largest whole scale that fits, and takes the pen like any view of the
// pad. It belongs to the device, not to the program: closing it only hides it (a pad cannot be
// unplugged by a click), and it never keeps the program running once the operator window is
// gone. It never takes the operator's focus: it opens and shows without activating, and the pen
// on it leaves the operator window active. The pad must outlive it.
class PadWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Velnor signature pad (simulated)";

    explicit PadWindow(SimulatedPad& pad, QWidget* parent = nullptr);
    ~PadWindow() override;

    PadView& view() { return *m_view; }

    // Sizes the window for the screen it will open on and places it as a customer-facing
    // display would be: on another screen than the operator window's when there is one (centred
    // there), else beside the operator window without covering it where there is room (at a
    // smaller whole scale if need be). Call
    // after the operator window is shown, before this window is. Where the windowing system
    // places windows itself (Wayland), the position is only a wish.
    void placeFor(const QWidget& operatorWindow);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void sizeFor(const QScreen& screen);

    PadView* m_view;
};

} // namespace sim
