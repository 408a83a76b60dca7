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

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

const QColor kBezel(58, 60, 64);
constexpr QSize kDisplaySize(DeviceProfile::kWidth, DeviceProfile::kHeight);

} // namespace

PadView::PadView(SimulatedPad& pad, QWidget* parent, Scaling scaling)
    : QWidget(parent)
    , m_pad(pad)
    , m_scaling(scaling)
    , m_observer(pad.addDisplayObserver([this](const QRect& changed) { repaint(toWidget(changed)); }))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setCursor(Qt::CrossCursor);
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
    const double fit = std::min(double(width()) / kDisplaySize.width(), double(height()) / kDisplaySize.height());
    return m_scaling == Scaling::WholePixels ? std::max(1.0, std::floor(fit)) : fit;
}

QRectF PadView::shownRect() const
{
    const QSizeF shown = QSizeF(kDisplaySize) * scale();
    // Whole pixels start on a whole widget pixel, so every display pixel is a crisp square.
    QPointF origin((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    if (m_scaling == Scaling::WholePixels)
        origin = QPointF(std::floor(origin.x()), std::floor(origin.y()));
    return {origin, shown};
}

std::optional<QPointF> PadView::displayPosition(QPointF widgetPos) const
{
    const QRectF shown = shownRect();
    if (shown.isEmpty())
        return std::nullopt;
    const double scale = shown.width() / kDisplaySize.width();
    return (widgetPos - shown.topLeft()) / scale;
}

std::optional<QPoint> PadView::toDisplay(QPointF widgetPos) const
{
    const std::optional<QPointF> at = displayPosition(widgetPos);
    if (!at)
        return std::nullopt;
    const QPoint pixel(int(std::floor(at->x())), int(std::floor(at->y())));
    if (!QRect(QPoint(), kDisplaySize).contains(pixel))
        return std::nullopt;
    return pixel;
}

QRect PadView::toWidget(const QRect& displayRect) const
{
    const QRectF shown = shownRect();
    const double scale = shown.width() / kDisplaySize.width();
    const QRectF mapped(shown.topLeft() + QPointF(displayRect.topLeft()) * scale, QSizeF(displayRect.size()) * scale);
    if (m_scaling == Scaling::WholePixels)
        return mapped.toAlignedRect().intersected(rect());
    // Smooth scaling blends each pixel into its neighbours' screen pixels too.
    return mapped.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(rect());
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
    const std::optional<QPointF> at = displayPosition(widgetPos);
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
    painter.fillRect(event->rect(), kBezel);
    const QRectF shown = shownRect();
    if (shown.isEmpty())
        return;
    // Only the part of the display under the dirty rectangle, with a margin for the smoothing.
    const double scale = shown.width() / kDisplaySize.width();
    const QRectF asked((QPointF(event->rect().topLeft()) - shown.topLeft()) / scale, QSizeF(event->rect().size()) / scale);
    const int margin = m_scaling == Scaling::Smooth ? 2 : 0;
    const QRect source = asked.toAlignedRect().adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(), kDisplaySize));
    if (source.isEmpty())
        return;
    const QRectF target(shown.topLeft() + QPointF(source.topLeft()) * scale, QSizeF(source.size()) * scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_scaling == Scaling::Smooth);
    painter.drawImage(target, m_pad.display(), source);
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
