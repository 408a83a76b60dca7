#include "files/utf16.h"

#include "files/utf16forms.h"

namespace unicode {

static_assert(sizeof(wchar_t) == 2, "the system's wide text is UTF-16");

std::wstring utf8ToUtf16(std::string_view text)
{
    return forms::decoded<wchar_t>(text, forms::Form::Utf8);
}

std::string utf16ToUtf8(std::wstring_view text)
{
    return forms::encoded(text, forms::Form::Utf8);
}

std::string utf16ToWtf8(std::wstring_view text)
{
    return forms::encoded(text, forms::Form::Wtf8);
}

std::wstring wtf8ToUtf16(std::string_view text)
{
    return forms::decoded<wchar_t>(text, forms::Form::Wtf8);
}

} // namespace unicode
