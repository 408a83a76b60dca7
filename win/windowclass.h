#pragma once

// A native window class of the module this code is linked into (the control's DLL, a program,
// a test), registered while a window of it lives and no longer: a class a DLL registers
// outlives its unloading, and a later load at another address would find a procedure that is
// gone. Users acquire it before making a window and release it after destroying the window.
// The count is guarded, so windows of one class may live on several threads.
//
// For window code only: the system's headers come with it.

#include <windows.h>

#include <mutex>
#include <string_view>

namespace win {

class WindowClass {
public:
    struct Shape {
        WNDPROC procedure;
        UINT style = 0;
        LPCWSTR cursor = nullptr;   // a system cursor (IDC_ARROW ...), or none
    };

    // name: a literal, kept by pointer.
    WindowClass(const wchar_t* name, Shape shape) : m_name(name), m_shape(shape) {}
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    // Registers the class for its first user. Throws std::runtime_error with the system's reason.
    void acquire();
    // Unregisters it with its last user.
    void release() noexcept;

    const wchar_t* name() const { return m_name; }
    // The module the class is registered in: the one this code is linked into.
    static HINSTANCE module();

private:
    const wchar_t* m_name;
    Shape m_shape;
    std::mutex m_mutex;
    int m_users = 0;
};

// The first window of the class among the thread's top-level windows (EnumThreadWindows'), null
// when there is none: how a host finds a control's own window on the control's thread.
HWND findThreadWindow(DWORD thread, std::wstring_view className);

} // namespace win
