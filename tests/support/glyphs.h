#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>

#include <string>

namespace testsupport {

// Customer names in many scripts, each of which must be drawn with real glyphs.
struct ScriptName {
    const char* script;
    const char* name;
};
inline constexpr ScriptName kScriptNames[] = {
    {"Latin with accents", "Zoë Çelik-Nuñez"},
    {"Greek", "Γιώργος Παπαδόπουλος"},
    {"Cyrillic", "Светлана Иванова"},
    {"Arabic", "محمد عبد الله"},
    {"Hebrew", "שרה לוי"},
    {"Devanagari", "अनीता शर्मा"},
    {"Thai", "สมชาย ใจดี"},
    {"Tamil", "முருகன் செல்வம்"},
    {"Ethiopic", "አበበ ቢቂላ"},
    {"CJK", "山田太郎 王小明"},
    {"Hangul", "김민준"},
};

// How many glyphs of text, laid out in font with the font fallbacks the system gives, are a
// font's missing-glyph box (glyph 0) rather than a real glyph.
inline int missingGlyphs(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            missing += glyph == 0;
    return missing;
}

} // namespace testsupport
