#pragma once

// The two forms of the one conversion, over any 16-bit unit type (char16_t everywhere, Windows'
// wchar_t there): files/utf16.cpp and files/utf16_win.cpp instantiate them. Not for other users.

#include "files/utf16.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace unicode::forms {

// Strict UTF-8 refuses what WTF-8 takes: a lone surrogate, encoded.
enum class Form { Utf8, Wtf8 };

inline bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The continuation bytes of one sequence and the range its first one allows for the second
// (which is how overlong forms, code points past U+10FFFF and, in strict UTF-8, surrogates are
// excluded).
struct SequenceShape {
    int continuations;
    unsigned char secondLow;
    unsigned char secondHigh;
};

inline std::optional<SequenceShape> shapeOf(unsigned char lead, Form form)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return SequenceShape{1, 0x80, 0xBF};
    if (lead == 0xE0)
        return SequenceShape{2, 0xA0, 0xBF};
    if (lead == 0xED && form == Form::Utf8)
        return SequenceShape{2, 0x80, 0x9F};   // ED A0..BF would be a surrogate
    if (lead >= 0xE1 && lead <= 0xEF)
        return SequenceShape{2, 0x80, 0xBF};
    if (lead == 0xF0)
        return SequenceShape{3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return SequenceShape{3, 0x80, 0xBF};
    if (lead == 0xF4)
        return SequenceShape{3, 0x80, 0x8F};
    return std::nullopt;
}

template <class Unit>
std::string encoded(std::basic_string_view<Unit> text, Form form)
{
    std::string out;
    out.reserve(text.size());
    const auto put = [&out](unsigned byte) { out += static_cast<char>(byte); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned point = static_cast<std::uint16_t>(text[i]);
        if (isHighSurrogate(point) && i + 1 < text.size() && isLowSurrogate(static_cast<std::uint16_t>(text[i + 1]))) {
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<std::uint16_t>(text[++i]) - 0xDC00u);
        } else if (form == Form::Utf8 && (isHighSurrogate(point) || isLowSurrogate(point))) {
            throw ConversionError("the text is not valid UTF-16");
        }
        if (point < 0x80) {
            put(point);
        } else if (point < 0x800) {
            put(0xC0 | (point >> 6));
            put(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {   // a lone surrogate included, in WTF-8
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

template <class Unit>
std::basic_string<Unit> decoded(std::string_view text, Form form)
{
    const char* const malformed =
        form == Form::Utf8 ? "the text is not valid UTF-8" : "the text is not valid UTF-8 (nor WTF-8)";
    std::basic_string<Unit> out;
    out.reserve(text.size());
    bool afterEncodedHigh = false;   // the last sequence was an encoded high surrogate
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<Unit>(lead);
            afterEncodedHigh = false;
            ++i;
            continue;
        }
        const std::optional<SequenceShape> shape = shapeOf(lead, form);
        if (!shape || text.size() - i <= static_cast<std::size_t>(shape->continuations))
            throw ConversionError(malformed);
        unsigned point = lead & (0x3F >> shape->continuations);
        for (int k = 1; k <= shape->continuations; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            const bool fits = k == 1 ? byte >= shape->secondLow && byte <= shape->secondHigh : (byte & 0xC0) == 0x80;
            if (!fits)
                throw ConversionError(malformed);
            point = (point << 6) | (byte & 0x3F);
        }
        i += static_cast<std::size_t>(shape->continuations) + 1;
        if (isLowSurrogate(point) && afterEncodedHigh)
            throw ConversionError(std::string(malformed) + ": a surrogate pair encoded as two surrogates");
        afterEncodedHigh = isHighSurrogate(point);
        if (point >= 0x10000) {
            out += static_cast<Unit>(0xD800 + ((point - 0x10000) >> 10));
            out += static_cast<Unit>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out += static_cast<Unit>(point);
        }
    }
    return out;
}

} // namespace unicode::forms
