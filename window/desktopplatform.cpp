/*
 * Pauses block the calling thread, and both endings leave through _Exit, which runs no destructors
 * or atexit handlers, so buffered output is flushed by hand first.
 */
#include "window/desktopplatform.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace window {

void DesktopPlatform::pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void DesktopPlatform::endProgram()
{
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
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
