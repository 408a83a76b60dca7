#include "win/variantconversion.h"

#include <windows.h>
#include <oleauto.h>

#include <climits>
#include <cstdio>
#include <cstdint>
#include <new>

namespace win {

namespace {

// The Windows conversions take int lengths; a longer text is refused rather than cut.
int checkedLength(std::size_t size)
{
    if (size > static_cast<std::size_t>(INT_MAX))
        throw ConversionError("the text is longer than 2 GiB");
    return static_cast<int>(size);
}

std::int32_t clampedUnsigned(unsigned long long value)
{
    return value > static_cast<unsigned long long>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(value);
}

} // namespace

std::wstring utf8ToUtf16(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = checkedLength(text.size());
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wide <= 0)
        throw ConversionError("the text is not valid UTF-8");
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), wide);
    return out;
}

std::string utf16ToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = checkedLength(text.size());
    const int narrow = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (narrow <= 0)
        throw ConversionError("the text is not valid UTF-16");
    std::string out(static_cast<std::size_t>(narrow), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), narrow, nullptr, nullptr);
    return out;
}

void toVariant(const pad::Value& value, VARIANT& out)
{
    if (const auto* i2 = std::get_if<std::int16_t>(&value)) {
        V_VT(&out) = VT_I2;
        V_I2(&out) = *i2;
    } else if (const auto* i4 = std::get_if<std::int32_t>(&value)) {
        V_VT(&out) = VT_I4;
        V_I4(&out) = *i4;
    } else {
        const std::wstring wide = utf8ToUtf16(std::get<std::string>(value));
        // SysAllocStringLen of length 0 gives an empty BSTR, not null; null here is no memory.
        BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!text)
            throw std::bad_alloc();
        V_VT(&out) = VT_BSTR;
        V_BSTR(&out) = text;
    }
}

pad::Result fromVariant(const VARIANT& value)
{
    switch (V_VT(&value)) {
    case VT_EMPTY:
        return std::nullopt;
    case VT_I2:
        return pad::Value{static_cast<std::int16_t>(V_I2(&value))};
    case VT_I4:
        return pad::Value{static_cast<std::int32_t>(V_I4(&value))};
    case VT_BSTR: {
        const BSTR text = V_BSTR(&value);
        return pad::Value{utf16ToUtf8(std::wstring_view(text ? text : L"", text ? SysStringLen(text) : 0))};
    }
    case VT_BOOL:
        return pad::Value{std::int32_t{V_BOOL(&value) ? -1 : 0}};
    case VT_I1:
        return pad::Value{std::int32_t{static_cast<signed char>(V_I1(&value))}};
    case VT_UI1:
        return pad::Value{std::int32_t{V_UI1(&value)}};
    case VT_UI2:
        return pad::Value{std::int32_t{V_UI2(&value)}};
    case VT_INT:
        return pad::Value{std::int32_t{V_INT(&value)}};
    case VT_UI4:
        return pad::Value{clampedUnsigned(V_UI4(&value))};
    case VT_UINT:
        return pad::Value{clampedUnsigned(V_UINT(&value))};
    default:
        throw ConversionError("a value of type " + varTypeName(V_VT(&value)) + ", which the pad seam has no value for");
    }
}

std::string varTypeName(unsigned short vt)
{
    static const struct {
        VARTYPE type;
        const char* name;
    } kNames[] = {
        {VT_EMPTY, "VT_EMPTY"}, {VT_NULL, "VT_NULL"}, {VT_I2, "VT_I2"}, {VT_I4, "VT_I4"},
        {VT_R4, "VT_R4"}, {VT_R8, "VT_R8"}, {VT_CY, "VT_CY"}, {VT_DATE, "VT_DATE"},
        {VT_BSTR, "VT_BSTR"}, {VT_DISPATCH, "VT_DISPATCH"}, {VT_ERROR, "VT_ERROR"},
        {VT_BOOL, "VT_BOOL"}, {VT_VARIANT, "VT_VARIANT"}, {VT_UNKNOWN, "VT_UNKNOWN"},
        {VT_DECIMAL, "VT_DECIMAL"}, {VT_I1, "VT_I1"}, {VT_UI1, "VT_UI1"}, {VT_UI2, "VT_UI2"},
        {VT_UI4, "VT_UI4"}, {VT_I8, "VT_I8"}, {VT_UI8, "VT_UI8"}, {VT_INT, "VT_INT"},
        {VT_UINT, "VT_UINT"}, {VT_VOID, "VT_VOID"}, {VT_HRESULT, "VT_HRESULT"},
        {VT_RECORD, "VT_RECORD"},
    };
    std::string prefix;
    if (vt & VT_ARRAY)
        prefix += "VT_ARRAY|";
    if (vt & VT_BYREF)
        prefix += "VT_BYREF|";
    if (vt & VT_VECTOR)
        prefix += "VT_VECTOR|";
    const VARTYPE base = vt & VT_TYPEMASK;
    for (const auto& entry : kNames) {
        if (entry.type == base)
            return prefix + entry.name;
    }
    char code[24];
    std::snprintf(code, sizeof code, "VARTYPE 0x%04x", static_cast<unsigned>(vt));
    return code;
}

} // namespace win
