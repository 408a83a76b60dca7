#pragma once

#include <QFont>
#include <QString>

namespace pad {

// A font as the pad's one-bit display wants it: face at a size in pixels, bold or regular, no
// antialiasing and full hinting, since grey glyph edges would break up at one bit. The
// simulated pad's text, the value images and the asset generator's form all start from it.
// "Arial" is Liberation Sans where no Arial is installed (see substituteMissingArial).
QFont pixelFont(const QString& face, int pixelSize, bool bold);

// Makes "Arial", the face every text of the program asks for, Liberation Sans where the font
// database has no Arial but has Liberation Sans: fontconfig does the same on Linux, but Qt's
// own font database (Windows' offscreen platform) knows only the files in its font folder.
// Called once at start, after the application object exists.
void substituteMissingArial();

} // namespace pad
