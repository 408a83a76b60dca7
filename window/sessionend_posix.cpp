#include "window/sessionend.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace window {

// Watches the events sent to the application for the Quit that the session manager's "die"
// sends; Qt goes on to handle it as ever.
class SessionEnd::Watcher final : public QObject {
public:
    explicit Watcher(std::function<void()> onEnd)
        : m_onEnd(std::move(onEnd))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && m_onEnd)
            std::exchange(m_onEnd, {})();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnd;
};

SessionEnd::SessionEnd(std::function<void()> onEnd)
    : m_watcher(std::make_unique<Watcher>(std::move(onEnd)))
{
}

SessionEnd::~SessionEnd() = default;

} // namespace window
