#pragma once

#include <QFont>
#include <QString>

namespace pad {

// A font as the pad's one-bit display wants it: face at a size in pixels, bold or regular, no
// antialiasing and full hinting, since grey glyph edges would break up at one bit. The
// simulated pad's text, the value images and the asset generator's form all start from it.
// Fontconfig resolves "Arial" to Liberation Sans.
QFont pixelFont(const QString& face, int pixelSize, bool bold);

} // namespace pad
