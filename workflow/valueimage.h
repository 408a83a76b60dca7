#pragma once

#include <QFont>
#include <QImage>

#include <string>

namespace workflow {

// One of the three values (prescription number, name, insurance) as the pad receives it: a
// white image of the size the pad is given for the value, the text drawn black in the canvas
// font ("Arial" 8.25 pt bold at 96 dpi, 11 px) with its cell's top-left at (0, 0), on one line
// and cut at the right edge. Pixels are pure black or white, since the pad shows one bit.
class ValueImage {
public:
    // value is UTF-8 as typed; line breaks and other control characters are drawn as spaces.
    ValueImage(const std::string& value, int width, int height);

    const QImage& image() const { return m_image; }

    // The canvas font, without antialiasing and fully hinted: grey glyph edges would break up
    // on a one-bit display.
    static QFont font();

private:
    QImage m_image;
};

} // namespace workflow
