#pragma once

// Byte strings that are neither UTF-8 nor WTF-8, each of a kind the conversion must refuse
// rather than replace: the conversion's own tests and the adapter's (refused before anything is
// sent) share them. A lone encoded surrogate is WTF-8, and so is not here; a pair written as two
// is not, since WTF-8 writes a pair as its one character.
struct MalformedUtf8 {
    const char* name;
    const char* bytes;
};

inline constexpr MalformedUtf8 kMalformedUtf8[] = {
    {"a lone continuation byte", "ab\x80"},
    {"a truncated sequence", "ab\xE2\x82"},
    {"an overlong form", "\xC0\xAF"},
    {"an overlong three-byte form", "\xE0\x80\xAF"},
    {"a surrogate pair encoded as two surrogates", "\xED\xA0\xBD\xED\xB8\x80"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
    {"a byte never in UTF-8", "\xFF"},
};
