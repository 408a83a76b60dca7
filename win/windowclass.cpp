#include "win/windowclass.h"

#include "win/comerror.h"

#include <stdexcept>
#include <string>

namespace win {

HINSTANCE WindowClass::module()
{
    static const char anchor = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

void WindowClass::acquire()
{
    const std::lock_guard lock(m_mutex);
    if (m_users == 0) {
        WNDCLASSEXW info{};
        info.cbSize = sizeof info;
        info.style = m_shape.style;
        info.lpfnWndProc = m_shape.procedure;
        info.hInstance = module();
        info.hCursor = m_shape.cursor ? LoadCursorW(nullptr, m_shape.cursor) : nullptr;
        info.lpszClassName = m_name;
        if (!RegisterClassExW(&info)) {
            const DWORD error = GetLastError();
            // Left by an earlier load of this module that did not unregister it: replaced, so its
            // procedure is this load's.
            if (error != ERROR_CLASS_ALREADY_EXISTS || !UnregisterClassW(m_name, module()) || !RegisterClassExW(&info))
                throw std::runtime_error("cannot register the window class: " + describeHResult(HRESULT_FROM_WIN32(error)));
        }
    }
    ++m_users;
}

void WindowClass::release() noexcept
{
    const std::lock_guard lock(m_mutex);
    if (m_users > 0 && --m_users == 0)
        UnregisterClassW(m_name, module());
}

namespace {

struct WindowSearch {
    std::wstring_view className;
    HWND found = nullptr;
};

BOOL CALLBACK stopAtClass(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, int(sizeof name / sizeof name[0]));
    if (std::wstring_view(name, std::size_t(length > 0 ? length : 0)) != search->className)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

HWND findThreadWindow(DWORD thread, std::wstring_view className)
{
    WindowSearch search{className};
    EnumThreadWindows(thread, stopAtClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace win
