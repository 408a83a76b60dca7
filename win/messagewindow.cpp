/*
 * Makes a message-only window and stores the object's address in its user data, which is how the
 * static procedure finds the handler. A posted message waits in the queue until the creating
 * thread's loop dispatches it, so the handler runs after post has returned. Each window holds one
 * acquire of the shared class, released when creation fails or in the destructor.
 */
#include "win/messagewindow.h"

#include "win/comentry.h"
#include "win/comerror.h"
#include "win/windowclass.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace win {

MessageWindow::MessageWindow(Handler handler)
    : m_handler(std::move(handler))
{
    windowClass().acquire();
    m_window = CreateWindowExW(0, windowClass().name(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, WindowClass::module(), nullptr);
    if (!m_window) {
        // Read before release(), whose own system calls could overwrite the thread's last error.
        const DWORD error = GetLastError();
        windowClass().release();
        throw std::runtime_error("cannot make a message window: " + describeHResult(HRESULT_FROM_WIN32(error)));
    }
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageWindow::~MessageWindow()
{
    // Cleared first, so a message arriving during destruction finds null and no longer reaches the
    // handler.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
    windowClass().release();
}

bool MessageWindow::post(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return PostMessageW(m_window, message, wParam, lParam) != 0;
}

LRESULT CALLBACK MessageWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_APP && message <= 0xBFFF) {
        // Null until the constructor has stored the address and again once the destructor clears
        // it; a message in either gap is dropped with 0.
        if (auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            return windowEntry([&] {
                self->m_handler(message, wParam, lParam);
                return LRESULT(0);
            });
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

WindowClass& MessageWindow::windowClass()
{
    static WindowClass shared(L"PickupMessageWindow", {&MessageWindow::procedure});
    return shared;
}

} // namespace win
