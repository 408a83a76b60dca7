#include "window/desktopplatform.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace window {

// The handler waits, and so does everything the customer or the operator does meanwhile: Qt keeps
// the pointer, the keys, touch and the window manager's close queued (ExcludeUserInputEvents)
// and hands them on once the handler has returned. Everything else goes on: the windows paint,
// so the screen the pause is for reaches the display; the system's and assistive technology's
// requests are answered; on Windows the window is never taken to have stopped responding.
void DesktopPlatform::pause(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // An application told to quit (the session's end) runs no event loop any more: the pause
    // still lasts its time.
    if (!deadline.hasExpired())
        std::this_thread::sleep_for(deadline.remainingTimeAsDuration());
}

void DesktopPlatform::endProgram()
{
    if (const std::function<void()> step = std::exchange(m_beforeEnd, nullptr))
        step();
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

void DesktopPlatform::beforeEnd(std::function<void()> step)
{
    m_beforeEnd = std::move(step);
}

std::filesystem::path DesktopPlatform::valueImageFolder() const
{
    return std::filesystem::current_path();
}

void reportFailureAndExit(const std::string& message)
{
    std::fprintf(stderr, "pickup-demo: %s\n", message.c_str());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    // A message box needs a live application, hence qApp; on offscreen or minimal nobody could
    // dismiss it, and the exit below would never be reached.
    if (qApp && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("Brenlow Velnor Demo"), QString::fromStdString(message));
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace window
