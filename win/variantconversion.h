#pragma once

// Between the pad seam's values and Automation's: I2, I4 and S become VT_I2, VT_I4 and VT_BSTR
// exactly, S converted from UTF-8 to UTF-16 (an empty text is an empty BSTR, never null); a
// value coming back is read by its VARTYPE. Declared without <windows.h>, so that this header
// can stand beside the pad facade (whose DrawText the header's macro would rename).

#include "pad/dispatchtarget.h"

#include <stdexcept>
#include <string>
#include <string_view>

struct tagVARIANT;

namespace win {

// A text that is not valid UTF-8 (or, coming back, UTF-16), or a VARTYPE the seam has no value
// for. The adapter turns it into a RefusedCall naming the id.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict both ways: malformed sequences, lone surrogates and overlong forms are refused, never
// replaced. Embedded NULs are kept.
std::wstring utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::wstring_view text);

// Fills out, which must hold nothing (VT_EMPTY), with the value. Throws ConversionError for
// malformed UTF-8 and std::bad_alloc when no BSTR can be had; out is left empty then.
void toVariant(const pad::Value& value, tagVARIANT& out);

// VT_I2, VT_I4 and VT_BSTR come back as I2, I4 and S (a null BSTR is the empty text); VT_EMPTY
// is no value; VT_BOOL (true as -1), VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_INT and VT_UINT come back
// as I4, unsigned values above its range clamped rather than wrapped. Anything else throws
// ConversionError naming the type.
pad::Result fromVariant(const tagVARIANT& value);

// "VT_BSTR", "VT_BYREF|VT_I2", "VARTYPE 0x0123": for messages.
std::string varTypeName(unsigned short vt);

} // namespace win
