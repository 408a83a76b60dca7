#pragma once

#include <QFont>
#include <QString>

namespace sim {

// A SetFont request read as a Windows logical font and resolved to a Qt font:
// - height > 0 is the cell height in pixels (ascent plus descent), height < 0 the character
//   (em) height, 0 the power-on height;
// - width > 0 is the average character width in pixels, met by stretching the face; 0 keeps
//   the face's own proportions;
// - bold nonzero is bold; no antialiasing and full hinting, so the one-bit display gets crisp
//   glyphs. An empty face is "Arial"; fontconfig maps "Arial" to Liberation Sans.
struct PadFont {
    QFont font;
    int ascent = 0;       // from the cell's top to the baseline
    int cellHeight = 0;   // ascent plus descent

    static PadFont resolve(int height, int width, bool bold, const QString& face);
};

} // namespace sim
