#include "files/systemerror.h"
#include "files/utf16.h"

#include <windows.h>

namespace files {

std::string systemMessageText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", size);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    // WTF-8: a message never fails for its text (and the system's is well-formed UTF-16).
    return unicode::utf16ToWtf8(text);
}

std::string describeSystemError(unsigned long error)
{
    std::string text = systemMessageText(error);
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text.empty() ? "Error " + std::to_string(error) : text;
}

} // namespace files
