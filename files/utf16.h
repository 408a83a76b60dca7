#pragma once

// The one conversion between the system's UTF-16 (Windows' wchar_t) and the program's UTF-8, in
// two strengths. Strict UTF-8 for names and messages; WTF-8 (UTF-8 that also writes a lone
// surrogate in three bytes) for text a control hands us, so that a BSTR read and written back is
// the same UTF-16, unit for unit. Standard library only, so every layer may use it: the system
// files, the COM pieces, the programs, the tests. The wchar_t forms are Windows' (wchar_t is 16
// bits there, files/utf16_win.cpp); the char16_t ones are every system's (the signature log keeps
// a pad's text as its UTF-16 units).

#include <stdexcept>
#include <string>
#include <string_view>

namespace unicode {

// A text that is not valid in the form it was read as. Nothing is ever replaced.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict both ways: malformed sequences, lone surrogates and overlong forms are refused, never
// replaced. Embedded NULs are kept.
std::wstring utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::wstring_view text);

// Any UTF-16 has its WTF-8, unit for unit, so this one never refuses (for well-formed UTF-16 it
// is the UTF-8): the form for a message of the system's, which must never fail for its text. The
// way back refuses every malformed sequence (truncated, overlong, beyond U+10FFFF, and a pair
// written as two encoded surrogates, which WTF-8 writes as the one character) but takes a lone
// encoded surrogate.
std::string utf16ToWtf8(std::wstring_view text);
std::wstring wtf8ToUtf16(std::string_view text);

// The same WTF-8 forms over char16_t, on every system.
std::u16string wtf8ToUnits(std::string_view text);
std::string unitsToWtf8(std::u16string_view units);

} // namespace unicode
