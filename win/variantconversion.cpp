#include "win/variantconversion.h"

#include "pad/tracetext.h"

#include <windows.h>
#include <oleauto.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <new>
#include <optional>

namespace win {

namespace {

// The Windows conversions take int lengths, a BSTR a UINT; a longer text is refused rather than cut.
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

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The continuation bytes of one sequence and the range its first one allows for the second
// (which is how overlong forms, code points past U+10FFFF and, for UTF-8 but not WTF-8,
// surrogates are excluded).
struct SequenceShape {
    int continuations;
    unsigned char secondLow;
    unsigned char secondHigh;
};

std::optional<SequenceShape> shapeOf(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return SequenceShape{1, 0x80, 0xBF};
    if (lead == 0xE0)
        return SequenceShape{2, 0xA0, 0xBF};
    if (lead >= 0xE1 && lead <= 0xEF)
        return SequenceShape{2, 0x80, 0xBF};   // ED A0..BF: an encoded surrogate, which WTF-8 keeps
    if (lead == 0xF0)
        return SequenceShape{3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return SequenceShape{3, 0x80, 0xBF};
    if (lead == 0xF4)
        return SequenceShape{3, 0x80, 0x8F};
    return std::nullopt;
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

std::string utf16ToWtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto put = [&out](unsigned byte) { out += static_cast<char>(byte); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned point = static_cast<std::uint16_t>(text[i]);
        if (isHighSurrogate(point) && i + 1 < text.size() && isLowSurrogate(static_cast<std::uint16_t>(text[i + 1]))) {
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<std::uint16_t>(text[++i]) - 0xDC00u);
        }
        if (point < 0x80) {
            put(point);
        } else if (point < 0x800) {
            put(0xC0 | (point >> 6));
            put(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {   // a lone surrogate included
            put(0xE0 | (point >> 12));
            put(0x80 | ((point >> 6) & 0x3F));
            put(0x80 | (point & 0x3F));
        } else {
            put(0xF0 | (point >> 18));
            put(0x80 | ((point >> 12) & 0x3F));
            put(0x80 | ((point >> 6) & 0x3F));
            put(0x80 | (point & 0x3F));
        }
    }
    return out;
}

std::wstring wtf8ToUtf16(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    bool afterEncodedHigh = false;   // the last sequence was an encoded high surrogate
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            afterEncodedHigh = false;
            ++i;
            continue;
        }
        const std::optional<SequenceShape> shape = shapeOf(lead);
        if (!shape || text.size() - i <= static_cast<std::size_t>(shape->continuations))
            throw ConversionError("the text is not valid UTF-8 (nor WTF-8)");
        unsigned point = lead & (0x3F >> shape->continuations);
        for (int k = 1; k <= shape->continuations; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            const bool fits = k == 1 ? byte >= shape->secondLow && byte <= shape->secondHigh : (byte & 0xC0) == 0x80;
            if (!fits)
                throw ConversionError("the text is not valid UTF-8 (nor WTF-8)");
            point = (point << 6) | (byte & 0x3F);
        }
        i += static_cast<std::size_t>(shape->continuations) + 1;
        if (isLowSurrogate(point) && afterEncodedHigh)
            throw ConversionError("the text is not valid UTF-8 (nor WTF-8): a surrogate pair encoded as two surrogates");
        afterEncodedHigh = isHighSurrogate(point);
        if (point >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(point);
        }
    }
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
