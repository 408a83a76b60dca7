#include "sim/padview.h"

#include "sim/deviceprofile.h"
#include "sim/simulatedpad.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#if QT_CONFIG(tabletevent)
#include <QTabletEvent>
#endif
#include <QTouchEvent>

#include <cmath>

namespace sim {

namespace {

constexpr QSize kDisplaySize(DeviceProfile::kWidth, DeviceProfile::kHeight);

} // namespace

PadView::PadView(SimulatedPad& pad, QWidget* parent, Scaling scaling)
    : QWidget(parent)
    , m_pad(pad)
    , m_scaling(scaling)
    , m_observer(pad.addDisplayObserver([this](const QRect& changed) { repaint(viewRectOf(size(), m_scaling, changed)); }))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setCursor(Qt::CrossCursor);
    // The pad is the customer's: the operator's keyboard never lands on it.
    setFocusPolicy(Qt::NoFocus);
}

PadView::~PadView()
{
    m_pad.releasePen(this);
    m_pad.removeDisplayObserver(m_observer);
}

QSize PadView::sizeHint() const
{
    return kDisplaySize;
}

QSize PadView::minimumSizeHint() const
{
    return m_scaling == Scaling::WholePixels ? kDisplaySize : kDisplaySize / 4;
}

double PadView::scale() const
{
    return displayScale(size(), m_scaling);
}

QRectF PadView::shownRect() const
{
    return sim::shownRect(size(), m_scaling);
}

std::optional<QPoint> PadView::toDisplay(QPointF widgetPos) const
{
    return displayPixelAt(size(), m_scaling, widgetPos);
}

void PadView::pen(PenPhase phase, QPoint displayPixel, double pressure)
{
    switch (phase) {
    case PenPhase::Down:
        if (m_pad.claimPen(this))
            m_pad.penDown(displayPixel, pressure);
        break;
    case PenPhase::Move:
        if (m_pad.penHeldBy(this))
            m_pad.penMove(displayPixel, pressure);
        break;
    case PenPhase::Up:
        if (!m_pad.penHeldBy(this))
            break;
        // Free before the pen up: its event handlers may end the program or close this view.
        m_pad.releasePen(this);
        m_pad.penUp(displayPixel, pressure);
        break;
    }
}

void PadView::input(Source source, PenPhase phase, QPointF widgetPos, double pressure)
{
    if (phase == PenPhase::Down) {
        // A pen goes down only on the shown display, and only while no other device holds it.
        const std::optional<QPoint> at = toDisplay(widgetPos);
        if (m_source != Source::None || !at)
            return;
        m_source = source;
        pen(phase, *at, pressure);
        return;
    }
    if (m_source != source)
        return;
    // Once down, the pen follows past the display's edge; the model clamps it there.
    const std::optional<QPointF> at = displayPosition(size(), m_scaling, widgetPos);
    if (!at)
        return;
    const QPoint pixel(int(std::floor(at->x())), int(std::floor(at->y())));
    if (phase == PenPhase::Up)
        m_source = Source::None;   // before the pen up: its event handlers may close the window
    pen(phase, pixel, pressure);
}

void PadView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintDisplay(painter, event->rect(), size(), m_scaling, m_pad.display());
}

void PadView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        input(Source::Mouse, PenPhase::Down, event->position(), 1.0);
}

void PadView::mouseMoveEvent(QMouseEvent* event)
{
    input(Source::Mouse, PenPhase::Move, event->position(), 1.0);
}

void PadView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        input(Source::Mouse, PenPhase::Up, event->position(), 1.0);
}

#if QT_CONFIG(tabletevent)
void PadView::tabletEvent(QTabletEvent* event)
{
    // Accepted, so Qt makes no mouse events of the stylus as well.
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress:
        input(Source::Tablet, PenPhase::Down, event->position(), event->pressure());
        break;
    case QEvent::TabletMove:
        input(Source::Tablet, PenPhase::Move, event->position(), event->pressure());
        break;
    case QEvent::TabletRelease:
        input(Source::Tablet, PenPhase::Up, event->position(), event->pressure());
        break;
    default:
        break;
    }
}
#endif

bool PadView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // The first finger is the pen; accepting the touch keeps Qt from making mouse events of it.
        const auto* touch = static_cast<QTouchEvent*>(event);
        event->accept();
        if (touch->points().isEmpty())
            return true;
        const QEventPoint& point = touch->points().first();
        const double pressure = point.pressure() > 0 ? point.pressure() : 1.0;
        const PenPhase phase = event->type() == QEvent::TouchBegin ? PenPhase::Down
                               : event->type() == QEvent::TouchUpdate ? PenPhase::Move
                                                                      : PenPhase::Up;
        input(Source::Touch, phase, point.position(), pressure);
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

} // namespace sim
