#pragma once

#include "sim/padgeometry.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace sim {

class SimulatedPad;

// The pad on screen: shows the model's visible display scaled to the widget, aspect kept and
// centred on a dark bezel, and turns mouse, touch and tablet input into pen input in display
// pixels. The model owns the image; paintEvent only copies the part asked for. Every change of
// the display is repainted at once (repaint, not update), so a blocking pause in a pad event
// handler still shows the pad's screen, as hardware would.
//
// Any number of views may show one pad, all live; the pad must outlive them. The device has
// one pen: while it is down through one view, the pen input of the others is ignored.
class PadView : public QWidget {
    Q_OBJECT

public:
    using Scaling = sim::Scaling;

    explicit PadView(SimulatedPad& pad, QWidget* parent = nullptr, Scaling scaling = Scaling::Smooth);
    ~PadView() override;

    Scaling scaling() const { return m_scaling; }

    // The one mapping from widget coordinates to display pixels (sim/padgeometry.h); nullopt
    // where the point lies outside the shown display (on the bezel, or in a widget of no size).
    std::optional<QPoint> toDisplay(QPointF widgetPos) const;

    // Where the display is shown, in widget coordinates.
    QRectF shownRect() const;
    // Widget pixels per display pixel (whole with WholePixels, at least 1 there).
    double scale() const;

    // The pen entry in display pixels, right after that mapping: what replay and the tests drive.
    // Ignored while another view holds the device's pen.
    enum class PenPhase { Down, Move, Up };
    void pen(PenPhase phase, QPoint displayPixel, double pressure = 1.0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
#if QT_CONFIG(tabletevent)   // not in every Qt build: Debian's source has none for Windows
    void tabletEvent(QTabletEvent* event) override;
#endif

private:
    // Which device holds the pen: one at a time, so a touch and the mouse Qt makes of it, or
    // a stylus and a finger, never interleave into one stroke.
    enum class Source { None, Mouse, Touch, Tablet };

    void input(Source source, PenPhase phase, QPointF widgetPos, double pressure);
    SimulatedPad& m_pad;
    Scaling m_scaling;
    int m_observer;
    Source m_source = Source::None;
};

} // namespace sim
