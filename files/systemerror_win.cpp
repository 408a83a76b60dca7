#include "files/systemerror.h"

#include <windows.h>

namespace files {

namespace {

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = int(text.size());
    const int narrow = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (narrow <= 0)
        return {};
    std::string out(std::size_t(narrow), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), narrow, nullptr, nullptr);
    return out;
}

} // namespace

std::string systemMessageText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", size);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return utf8(text);
}

std::string describeSystemError(unsigned long error)
{
    std::string text = systemMessageText(error);
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text.empty() ? "Error " + std::to_string(error) : text;
}

} // namespace files
