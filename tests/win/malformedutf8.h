#pragma once

// Byte strings that are not UTF-8, each of a kind the conversion must refuse rather than
// replace: the conversion's own tests and the adapter's (refused before anything is sent) share
// them.
struct MalformedUtf8 {
    const char* name;
    const char* bytes;
};

inline constexpr MalformedUtf8 kMalformedUtf8[] = {
    {"a lone continuation byte", "ab\x80"},
    {"a truncated sequence", "ab\xE2\x82"},
    {"an overlong form", "\xC0\xAF"},
    {"an overlong three-byte form", "\xE0\x80\xAF"},
    {"an encoded surrogate", "\xED\xA0\x80"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
    {"a byte never in UTF-8", "\xFF"},
};
