#pragma once

// A message-only window on this thread, for work posted to the thread's message loop (an event
// to raise once a call has returned, a failure to report once no call of a control is on the
// stack). Its messages from WM_APP up go to its handler; nothing the handler throws leaves the
// window procedure. All message windows of a module share one class, registered with the first
// and unregistered with the last (win/windowclass.h).
//
// For window code only: the system's headers come with it.

#include <windows.h>

#include <functional>

namespace win {

class WindowClass;

class MessageWindow {
public:
    using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    // Throws std::runtime_error with the system's reason when no window can be made.
    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND handle() const { return m_window; }
    // False when the message could not be queued (a full queue).
    bool post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static WindowClass& windowClass();

    Handler m_handler;
    HWND m_window = nullptr;
};

} // namespace win
