// The text conversions, and those between the seam's values and Automation's, on their own.
#include "tests/win/malformedutf8.h"
#include "win/variantconversion.h"

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using win::ConversionError;

namespace {

struct ScopedVariant {
    VARIANT v;
    ScopedVariant() { VariantInit(&v); }
    ~ScopedVariant() { VariantClear(&v); }
};

struct Text {
    const char* name;
    std::string utf8;
    std::size_t utf16Units;
};

const Text kTexts[] = {
    {"empty", "", 0},
    {"ASCII with quotes and a newline", "Say \"hi\"\n", 9},
    {"Latin-1 letters", "Gr\xC3\xBC\xC3\x9F" "e", 5},
    {"CJK", "\xE7\x8E\x8B\xE8\x8A\xB3", 2},
    {"outside the BMP: a surrogate pair", "\xF0\x9F\x98\x80", 2},
    {"an embedded NUL", std::string("a\0b", 3), 3},
    {"70 kB", std::string(70 * 1024, 'x') + "\xF0\x9F\x98\x80", 70 * 1024 + 2},
};

TEST(Utf8, RoundTripsThroughUtf16)
{
    for (const Text& text : kTexts) {
        SCOPED_TRACE(text.name);
        const std::wstring wide = unicode::utf8ToUtf16(text.utf8);
        EXPECT_EQ(wide.size(), text.utf16Units);
        EXPECT_EQ(unicode::utf16ToUtf8(wide), text.utf8);
    }
}

TEST(Utf8, MalformedTextIsRefusedNotReplaced)
{
    for (const MalformedUtf8& text : kMalformedUtf8) {
        SCOPED_TRACE(text.name);
        EXPECT_THROW(unicode::utf8ToUtf16(text.bytes), ConversionError);
    }
    EXPECT_THROW(unicode::utf8ToUtf16("a\xED\xA0\x80"), ConversionError) << "a lone surrogate is WTF-8 alone";
    EXPECT_THROW(unicode::utf8ToUtf16("\xED\xBF\xBF"), ConversionError) << "a lone surrogate is WTF-8 alone";
    EXPECT_THROW(unicode::utf16ToUtf8(std::wstring(1, wchar_t(0xD800))), ConversionError);
    EXPECT_THROW(unicode::utf16ToUtf8(std::wstring(L"a") + wchar_t(0xDC00)), ConversionError);
    EXPECT_THROW(unicode::utf16ToUtf8(std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}), ConversionError);
}

// What the system's own conversions (MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS) take and
// refuse, we take and refuse: every sequence of one or two bytes, every three-byte lead with
// every second byte and a third of each kind, every four-byte lead with every second byte; every
// single UTF-16 unit, and the surrogates beside each other and beside a character.
std::optional<std::wstring> systemUtf16(std::string_view bytes)
{
    if (bytes.empty())
        return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring out(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), out.data(), size);
    return out;
}

std::optional<std::string> systemUtf8(std::wstring_view units)
{
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units.data(), int(units.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0)
        return std::nullopt;
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units.data(), int(units.size()), out.data(), size, nullptr, nullptr);
    return out;
}

template <typename To, typename From, typename Convert>
std::optional<To> ours(const From& text, Convert convert)
{
    try {
        return convert(text);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

TEST(Utf8, TakesAndRefusesWhatTheSystemsConversionDoes)
{
    std::vector<std::string> sequences;
    for (int a = 0; a < 256; ++a) {
        sequences.push_back(std::string(1, char(a)));
        for (int b = 0; b < 256; ++b) {
            sequences.push_back({char(a), char(b)});
            if (a >= 0xE0 && a <= 0xEF) {
                for (const char c : {'\x00', '\x41', '\x7F', '\x80', '\x9F', '\xA0', '\xBF', '\xC0', '\xFF'})
                    sequences.push_back({char(a), char(b), c});
            }
            if (a >= 0xF0 && a <= 0xF5)
                sequences.push_back({char(a), char(b), '\x80', '\xBF'});
        }
    }
    int differing = 0;
    for (const std::string& bytes : sequences) {
        const auto mine = ours<std::wstring>(bytes, [](const std::string& t) { return unicode::utf8ToUtf16(t); });
        if (mine != systemUtf16(bytes) && ++differing <= 5) {
            std::string hex;
            for (const char byte : bytes)
                hex += " " + std::to_string(static_cast<unsigned char>(byte));
            ADD_FAILURE() << "bytes" << hex << ": " << (mine ? "taken" : "refused") << ", the system differs";
        }
    }
    EXPECT_EQ(differing, 0) << "of " << sequences.size();

    std::vector<std::wstring> unitRuns;
    for (int unit = 0; unit < 0x10000; ++unit)
        unitRuns.push_back(std::wstring(1, wchar_t(unit)));
    const wchar_t kEdges[] = {L'a', wchar_t(0xD7FF), wchar_t(0xD800), wchar_t(0xDBFF), wchar_t(0xDC00), wchar_t(0xDFFF), wchar_t(0xE000), wchar_t(0xFFFF)};
    for (const wchar_t first : kEdges) {
        for (const wchar_t second : kEdges)
            unitRuns.push_back({first, second});
    }
    for (const std::wstring& units : unitRuns) {
        const auto mine = ours<std::string>(units, [](const std::wstring& t) { return unicode::utf16ToUtf8(t); });
        EXPECT_EQ(mine, systemUtf8(units)) << "unit " << unsigned(units[0]) << (units.size() > 1 ? " and another" : "");
    }
}

TEST(Wtf8, CarriesAnyUtf16UnitForUnit)
{
    const struct {
        const char* name;
        std::wstring units;
        std::string wtf8;
    } kUnits[] = {
        {"a lone high surrogate", std::wstring(1, wchar_t(0xD800)), "\xED\xA0\x80"},
        {"a lone low surrogate", std::wstring(1, wchar_t(0xDFFF)), "\xED\xBF\xBF"},
        {"a low before a high: two lone ones", std::wstring{wchar_t(0xDC00), wchar_t(0xDBFF)}, "\xED\xB0\x80\xED\xAF\xBF"},
        {"a pair is its one character", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {"a high surrogate cut off by the end", std::wstring{L'a', wchar_t(0xDBFF)}, "a\xED\xAF\xBF"},
        {"an embedded NUL", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
        {"empty", std::wstring(), ""},
    };
    for (const auto& text : kUnits) {
        SCOPED_TRACE(text.name);
        EXPECT_EQ(unicode::utf16ToWtf8(text.units), text.wtf8);
        EXPECT_TRUE(unicode::wtf8ToUtf16(text.wtf8) == text.units);
    }
    for (const Text& text : kTexts) {
        SCOPED_TRACE(text.name);
        EXPECT_EQ(unicode::utf16ToWtf8(unicode::utf8ToUtf16(text.utf8)), text.utf8) << "UTF-8 is WTF-8 as it is";
    }
}

TEST(Wtf8, RefusesEveryOtherMalformedSequence)
{
    for (const MalformedUtf8& text : kMalformedUtf8) {
        SCOPED_TRACE(text.name);
        EXPECT_THROW(unicode::wtf8ToUtf16(text.bytes), ConversionError);
    }
    EXPECT_THROW(unicode::wtf8ToUtf16("\xED\xA0"), ConversionError) << "a surrogate cut short";
}

TEST(ToVariant, SendsExactlyI2I4AndANonNullBstr)
{
    ScopedVariant i2, i4, empty, emoji;
    win::toVariant(pad::Value{std::int16_t{-7}}, i2.v);
    win::toVariant(pad::Value{std::int32_t{INT_MIN}}, i4.v);
    win::toVariant(pad::Value{std::string()}, empty.v);
    win::toVariant(pad::Value{std::string("\xF0\x9F\x98\x80")}, emoji.v);
    EXPECT_EQ(V_VT(&i2.v), VT_I2);
    EXPECT_EQ(V_I2(&i2.v), -7);
    EXPECT_EQ(V_VT(&i4.v), VT_I4);
    EXPECT_EQ(V_I4(&i4.v), INT_MIN);
    ASSERT_EQ(V_VT(&empty.v), VT_BSTR);
    ASSERT_NE(V_BSTR(&empty.v), nullptr);
    EXPECT_EQ(SysStringLen(V_BSTR(&empty.v)), 0u);
    ASSERT_EQ(V_VT(&emoji.v), VT_BSTR);
    EXPECT_EQ(SysStringLen(V_BSTR(&emoji.v)), 2u);

    ScopedVariant bad;
    EXPECT_THROW(win::toVariant(pad::Value{std::string("\xC0\xAF")}, bad.v), ConversionError);
    EXPECT_EQ(V_VT(&bad.v), VT_EMPTY);
}

struct Back {
    const char* name;
    VARTYPE type;
    long long number;
    pad::Result expected;
};

void setNumber(VARIANT& v, VARTYPE type, long long number)
{
    V_VT(&v) = type;
    switch (type) {
    case VT_I2: V_I2(&v) = SHORT(number); break;
    case VT_I4: V_I4(&v) = LONG(number); break;
    case VT_BOOL: V_BOOL(&v) = VARIANT_BOOL(number); break;
    case VT_I1: V_I1(&v) = CHAR(number); break;
    case VT_UI1: V_UI1(&v) = BYTE(number); break;
    case VT_UI2: V_UI2(&v) = USHORT(number); break;
    case VT_UI4: V_UI4(&v) = ULONG(number); break;
    case VT_INT: V_INT(&v) = INT(number); break;
    case VT_UINT: V_UINT(&v) = UINT(number); break;
    case VT_I8: V_I8(&v) = number; break;
    case VT_R8: V_R8(&v) = double(number); break;
    case VT_DATE: V_DATE(&v) = double(number); break;
    case VT_ERROR: V_ERROR(&v) = SCODE(number); break;
    default: break;
    }
}

TEST(FromVariant, ReadsTheIntegerTypesAsTheSeamsOwn)
{
    const Back kBack[] = {
        {"VT_EMPTY is no value", VT_EMPTY, 0, std::nullopt},
        {"VT_I2", VT_I2, -32768, pad::Value{std::int16_t{-32768}}},
        {"VT_I4", VT_I4, 70000, pad::Value{std::int32_t{70000}}},
        {"VT_BOOL true is -1", VT_BOOL, VARIANT_TRUE, pad::Value{std::int32_t{-1}}},
        {"VT_BOOL false is 0", VT_BOOL, VARIANT_FALSE, pad::Value{std::int32_t{0}}},
        {"VT_BOOL any other nonzero is true", VT_BOOL, 1, pad::Value{std::int32_t{-1}}},
        {"VT_I1 keeps its sign", VT_I1, -5, pad::Value{std::int32_t{-5}}},
        {"VT_UI1", VT_UI1, 200, pad::Value{std::int32_t{200}}},
        {"VT_UI2", VT_UI2, 65535, pad::Value{std::int32_t{65535}}},
        {"VT_INT", VT_INT, -40000, pad::Value{std::int32_t{-40000}}},
        {"VT_UI4 within range", VT_UI4, 123456, pad::Value{std::int32_t{123456}}},
        {"VT_UI4 above I4 clamps, never wraps negative", VT_UI4, 4000000000LL, pad::Value{std::int32_t{INT_MAX}}},
        {"VT_UINT above I4 clamps", VT_UINT, 0xFFFFFFFFLL, pad::Value{std::int32_t{INT_MAX}}},
    };
    for (const Back& back : kBack) {
        SCOPED_TRACE(back.name);
        ScopedVariant v;
        setNumber(v.v, back.type, back.number);
        EXPECT_EQ(win::fromVariant(v.v), back.expected);
    }
}

TEST(FromVariant, ReadsBstrByItsLength)
{
    ScopedVariant text, null;
    V_VT(&text.v) = VT_BSTR;
    V_BSTR(&text.v) = SysAllocStringLen(L"a\0b\xD83D\xDE00", 5);
    EXPECT_EQ(win::fromVariant(text.v), pad::Result(pad::Value{std::string("a\0b\xF0\x9F\x98\x80", 7)}));
    V_VT(&null.v) = VT_BSTR;
    V_BSTR(&null.v) = nullptr;
    EXPECT_EQ(win::fromVariant(null.v), pad::Result(pad::Value{std::string()}));
}

TEST(FromVariant, RefusesEveryOtherTypeByName)
{
    short referenced = 1;
    const struct {
        VARTYPE type;
        const char* name;
    } kRefused[] = {
        {VT_R8, "VT_R8"}, {VT_DATE, "VT_DATE"}, {VT_I8, "VT_I8"}, {VT_NULL, "VT_NULL"},
        {VT_ERROR, "VT_ERROR"}, {VT_BYREF | VT_I2, "VT_BYREF|VT_I2"}, {0x48, "VARTYPE 0x0048"},
    };
    for (const auto& refused : kRefused) {
        SCOPED_TRACE(refused.name);
        VARIANT v;
        VariantInit(&v);
        setNumber(v, refused.type, 3);
        if (refused.type == (VT_BYREF | VT_I2))
            V_I2REF(&v) = &referenced;
        try {
            win::fromVariant(v);
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("type ") + refused.name), std::string::npos) << e.what();
        }
    }
}

} // namespace
