/*
 * A filter parented to the window sees the first paint event, unhooks itself and queues the
 * callback, then deletes itself once that has run.
 */
#include "window/afterfirstpaint.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace window {

namespace {

class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QObject* parent, std::function<void()> then)
        : QObject(parent)
        , m_then(std::move(then))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The filter runs before the window handles its paint, so the call is queued; with
            // this as context, it is dropped if the window dies first.
            QTimer::singleShot(0, this, [this] {
                m_then();
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

} // namespace

void afterFirstPaint(QWidget& window, std::function<void()> then)
{
    window.installEventFilter(new AfterFirstPaint(&window, std::move(then)));
}

} // namespace window
