#include "sim/visibletext.h"


namespace sim {

namespace {

// Below this many units a line is laid out whole: cutting it would save nothing.
constexpr qsizetype kFirstProbe = 64;

// Characters whose effect on bidi levels reaches past them to characters far away.
bool reachesFar(QChar::Direction direction)
{
    switch (direction) {
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
    case QChar::DirB:
        return true;
    default:
        return false;
    }
}

bool strongRightToLeft(QChar::Direction direction) { return direction == QChar::DirR || direction == QChar::DirAL; }

// The code point starting at `at` (a surrogate pair read whole); at moves past it.
char32_t nextCodePoint(const QString& text, qsizetype& at)
{
    const QChar unit = text[at++];
    if (unit.isHighSurrogate() && at < text.size() && text[at].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[at++]);
    return unit.unicode();
}

// The code point ending right before `at`; at moves to its start.
char32_t previousCodePoint(const QString& text, qsizetype& at)
{
    const QChar unit = text[--at];
    if (unit.isLowSurrogate() && at > 0 && text[at - 1].isHighSurrogate()) {
        --at;
        return QChar::surrogateToUcs4(text[at], unit);
    }
    return unit.unicode();
}

// A left-to-right line: the shortest prefix of at least `probe` units, doubled until it reaches.
QString leftToRightPart(const QString& text, const QFontMetrics& metrics, int reach)
{
    qsizetype scanned = 0;
    bool levelled = true;   // no R, AL or AN so far: every character so far stays at the line's level
    for (qsizetype probe = kFirstProbe; scanned < text.size();) {
        qsizetype cut = -1;
        while (scanned < text.size()) {
            const QChar::Direction direction = QChar::direction(nextCodePoint(text, scanned));
            if (reachesFar(direction))
                return text;
            levelled = levelled && !strongRightToLeft(direction) && direction != QChar::DirAN;
            if (scanned >= probe && (levelled || direction == QChar::DirL)) {
                cut = scanned;
                break;
            }
        }
        if (cut < 0 || cut == text.size())
            return text;
        // Measured on its own: QFontMetrics lays out all of a string it is given, whatever length it is told.
        QString part = text.first(cut);
        if (metrics.horizontalAdvance(part) >= reach)
            return part;
        probe = 2 * cut;
    }
    return text;
}

// A right-to-left line shows its logical end first: the shortest suffix of at least `probe` units.
QString rightToLeftPart(const QString& text, const QFontMetrics& metrics, int reach)
{
    // An embedding or isolate anywhere before the suffix changes the levels within it.
    for (const QChar unit : text) {
        if (reachesFar(unit.direction()))
            return text;
    }
    qsizetype scanned = text.size();   // [scanned, size) read
    for (qsizetype probe = kFirstProbe; scanned > 0;) {
        qsizetype cut = -1;
        while (scanned > 0) {
            const QChar::Direction direction = QChar::direction(previousCodePoint(text, scanned));
            if (text.size() - scanned >= probe && strongRightToLeft(direction)) {
                cut = scanned;
                break;
            }
        }
        if (cut <= 0)
            return text;
        const QString part = text.sliced(cut);
        if (metrics.horizontalAdvance(part) >= reach)
            return part;
        probe = 2 * part.size();
    }
    return text;
}

} // namespace

QString visiblePart(const QString& text, const QFontMetrics& metrics, int reach)
{
    if (reach <= 0)
        return {};
    if (text.size() <= kFirstProbe)
        return text;
    return text.isRightToLeft() ? rightToLeftPart(text, metrics, reach) : leftToRightPart(text, metrics, reach);
}

} // namespace sim
