#pragma once

// Between the pad seam's values and Automation's: I2, I4 and S become VT_I2, VT_I4 and VT_BSTR
// exactly (an empty text is an empty BSTR, never null); a value coming back is read by its
// VARTYPE. Text crosses as WTF-8 (UTF-8 that also encodes a lone surrogate in three bytes), so a
// BSTR the control hands us and we hand back is the same UTF-16, unit for unit, even where a
// control packs binary ink into its string. Declared without <windows.h>, so that this header
// can stand beside the pad facade (whose DrawText the header's macro would rename).

#include "files/utf16.h"
#include "pad/dispatchtarget.h"

#include <string>

struct tagVARIANT;

namespace win {

// A text that is not valid UTF-8 (or, coming back, UTF-16), or a VARTYPE the seam has no value
// for. The adapter turns it into a RefusedCall naming the id.
using unicode::ConversionError;

// The text conversions (files/utf16.h): strict UTF-8 for names and messages, WTF-8 for the
// seam's texts.
using unicode::utf16ToUtf8;
using unicode::utf16ToWtf8;
using unicode::utf8ToUtf16;
using unicode::wtf8ToUtf16;

// Fills out, which must hold nothing (VT_EMPTY), with the value. Throws ConversionError for
// malformed UTF-8 and std::bad_alloc when no BSTR can be had; out is left empty then.
void toVariant(const pad::Value& value, tagVARIANT& out);

// VT_I2, VT_I4 and VT_BSTR come back as I2, I4 and S (a null BSTR is the empty text, any other
// as its WTF-8); VT_EMPTY is no value; VT_BOOL (true as -1), VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_INT and VT_UINT come back
// as I4, unsigned values above its range clamped rather than wrapped. Anything else throws
// ConversionError naming the type.
pad::Result fromVariant(const tagVARIANT& value);

// An answer the program reads into an integer, taken as the original host's integer variable
// takes it: what fromVariant reads as I2 or I4 comes back so; VT_EMPTY is I4 0; VT_R4, VT_R8,
// VT_CY and VT_DECIMAL are rounded half to even, as VariantChangeType rounds; a VT_BSTR is read
// as a number in the invariant locale and rounded so. A value beyond I4 saturates to its end,
// never wraps (the host would have stopped with an overflow). Anything else, a NaN and a text
// that is no number among them, throws ConversionError naming the VARTYPE.
pad::Value integerFromVariant(const tagVARIANT& value);

// "VT_BSTR", "VT_BYREF|VT_I2", "VARTYPE 0x0123": for messages.
std::string varTypeName(unsigned short vt);

} // namespace win
