#pragma once

#include <QFontMetrics>
#include <QString>

namespace sim {

// The part of a line of text that lays out, over its first `reach` pixels, exactly as the whole
// line does, when QPainter::drawText lays it from a point (left to right from there, in the
// direction its first strong character gives): what a display that ends `reach` pixels from
// the text's start can show of it, found by shaping that much of the text and not the rest.
//
// The part is a logical prefix of a left-to-right line, cut after a strong left-to-right
// character or where no right-to-left character came before; a logical suffix of a
// right-to-left line, cut before a strong right-to-left character. Either way the bidi levels of
// the part do not depend on what is cut, and what is cut lies beyond the part's visual end. Its
// advance is reach or more, so glyphs near the cut, whose shape or kerning may differ, lie past
// reach. Text with explicit embeddings, overrides, isolates or paragraph separators where they
// would matter is kept whole, as is text too short to be worth cutting. reach <= 0: nothing.
QString visiblePart(const QString& text, const QFontMetrics& metrics, int reach);

} // namespace sim
