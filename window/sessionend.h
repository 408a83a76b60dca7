#pragma once

// The desktop session's end, as the system tells a program: on Windows WM_ENDSESSION with its
// flag true (never WM_QUERYENDSESSION, which another program may still cancel); elsewhere the
// session manager's "die", which Qt hands the application as a Quit event sent to it (the one a
// quit() sends as well). Either way it calls back once, synchronously and before Qt's own
// handling: on Windows the system ends the process as soon as the message has been answered.
// Needs a QApplication, on the thread it runs on.

#include <functional>
#include <memory>

namespace window {

class SessionEnd {
public:
    explicit SessionEnd(std::function<void()> onEnd);
    ~SessionEnd();
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    class Watcher;
    std::unique_ptr<Watcher> m_watcher;
};

} // namespace window
