#include "window/sessionend.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <windows.h>

#include <utility>

namespace window {

// Qt runs the native filters inside the window procedure, for sent messages too, before its own
// handling; WM_ENDSESSION comes to each of the program's top-level windows, and is answered
// by Qt as ever.
class SessionEnd::Watcher final : public QAbstractNativeEventFilter {
public:
    explicit Watcher(std::function<void()> onEnd)
        : m_onEnd(std::move(onEnd))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~Watcher() override
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG& msg = *static_cast<const MSG*>(message);
        if (msg.message == WM_ENDSESSION && msg.wParam && m_onEnd)
            std::exchange(m_onEnd, {})();
        return false;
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
