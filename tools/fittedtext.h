#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <vector>

namespace assetgen {

// The form's face, "Arial", as the pad draws text (pad::pixelFont). Fontconfig gives Liberation
// Sans, whose metrics the form was measured with.
QFont formFont(int pixelSize, bool bold);

// One line of text, rendered glyph by glyph in the font's own layout, whose ink can then be made
// an exact width: the form's bounds are fixed, and this font lands within a pixel of them.
// Width changes in whole pixels, least visible change first: widening parts letters that touch,
// then widens the spaces between words, then the gaps between letters; narrowing takes from
// the widest spaces, then the widest letter gaps, then drops one repeated pixel column inside
// a glyph. The glyphs themselves are never scaled or redrawn.
class FittedText {
public:
    // Throws std::runtime_error if the text has no ink in this font.
    FittedText(const QString& text, const QFont& font);

    QSize inkSize() const;

    // Throws std::runtime_error, naming the text, if no such change reaches the width.
    void fitWidth(int width);

    // Paints the ink in colour onto canvas (Format_RGB32) with the ink box's top-left at
    // topLeft; leaves every other pixel as it is.
    void paint(QImage& canvas, QPoint topLeft, QRgb colour = qRgb(0, 0, 0)) const;

private:
    struct Glyph {
        QImage ink;            // cropped to its ink
        QPoint position;       // of the crop's top-left, in line pixels
        bool afterSpace = false;
    };

    int inkLeft() const;
    int inkRight() const;
    int clearance(std::size_t slot) const;   // white columns between glyphs up to slot and after it
    int nearestApproach(std::size_t slot) const;   // the fewest white pixels between them in any row
    void shiftFrom(std::size_t glyph, int dx);
    bool narrowOneGlyph();

    QString m_text;
    std::vector<Glyph> m_glyphs;
};

} // namespace assetgen
