#include "win/variantconversion.h"

#include "pad/tracetext.h"

#include <windows.h>
#include <oleauto.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <new>

namespace win {

namespace {

// A BSTR's length is a UINT, and the system's calls take int lengths: a longer text is refused
// rather than cut.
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

std::int32_t saturated(double rounded)
{
    if (rounded >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (rounded <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<std::int32_t>(rounded);
}

// nearbyint in the default rounding mode rounds half to even, as VariantChangeType does.
pad::Value roundedInteger(double number, VARTYPE type)
{
    if (std::isnan(number))
        throw ConversionError("a value of type " + varTypeName(type) + " that is not a number, which no integer takes");
    return pad::Value{saturated(std::nearbyint(number))};
}

// A numeric text as VariantChangeType reads one in the invariant locale; out of a double's
// range, it saturates by its sign.
pad::Value integerFromText(BSTR text)
{
    const std::wstring_view units(text ? text : L"", text ? SysStringLen(text) : 0);
    const auto refusal = [&] {
        const std::string shown = pad::quoteText(utf16ToWtf8(units.substr(0, 40))) + (units.size() > 40 ? "..." : "");
        return ConversionError("a value of type VT_BSTR that is not a number: " + shown);
    };
    // VarR8FromStr stops at the first NUL, which would pass "12\0junk" as 12.
    if (units.empty() || units.find(L'\0') != std::wstring_view::npos)
        throw refusal();
    double number = 0;
    const HRESULT hr = VarR8FromStr(text, LOCALE_INVARIANT, 0, &number);
    if (hr == DISP_E_OVERFLOW) {
        const std::size_t first = units.find_first_not_of(L" \t");
        return pad::Value{first != std::wstring_view::npos && units[first] == L'-' ? INT32_MIN : INT32_MAX};
    }
    if (FAILED(hr))
        throw refusal();
    return roundedInteger(number, VT_BSTR);
}

} // namespace

void toVariant(const pad::Value& value, VARIANT& out)
{
    if (const auto* i2 = std::get_if<std::int16_t>(&value)) {
        V_VT(&out) = VT_I2;
        V_I2(&out) = *i2;
    } else if (const auto* i4 = std::get_if<std::int32_t>(&value)) {
        V_VT(&out) = VT_I4;
        V_I4(&out) = *i4;
    } else {
        const std::wstring wide = wtf8ToUtf16(std::get<std::string>(value));
        // SysAllocStringLen of length 0 gives an empty BSTR, not null; null here is no memory.
        BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(checkedLength(wide.size())));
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
        return pad::Value{utf16ToWtf8(std::wstring_view(text ? text : L"", text ? SysStringLen(text) : 0))};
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

pad::Value integerFromVariant(const VARIANT& value)
{
    switch (V_VT(&value)) {
    case VT_EMPTY:
        return pad::Value{std::int32_t{0}};
    case VT_R4:
        return roundedInteger(V_R4(&value), VT_R4);
    case VT_R8:
        return roundedInteger(V_R8(&value), VT_R8);
    case VT_CY:
        // Ten-thousandths: the quotient is exact wherever an integer's range matters.
        return roundedInteger(static_cast<double>(V_CY(&value).int64) / 10000.0, VT_CY);
    case VT_DECIMAL: {
        double number = 0;
        DECIMAL decimal = V_DECIMAL(&value);   // MinGW declares VarR8FromDec's input non-const
        if (FAILED(VarR8FromDec(&decimal, &number)))
            throw ConversionError("a value of type VT_DECIMAL that does not read as a number");
        return roundedInteger(number, VT_DECIMAL);
    }
    case VT_BSTR:
        return integerFromText(V_BSTR(&value));
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return *fromVariant(value);
    default:
        throw ConversionError("a value of type " + varTypeName(V_VT(&value)) + ", which an integer does not take");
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
