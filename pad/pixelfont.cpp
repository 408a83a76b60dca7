/*
 * Builds pixel-sized fonts without smoothing, and points one font family at another when only the
 * second is installed.
 */
#include "pad/pixelfont.h"

#include <QFontDatabase>

namespace pad {

QFont pixelFont(const QString& face, int pixelSize, bool bold)
{
    QFont font(face);
    // A size in pixels, unlike one in points, does not depend on the screen's resolution.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void substituteMissingArial()
{
    const QString arial = QStringLiteral("Arial");
    const QString liberation = QStringLiteral("Liberation Sans");
    if (!QFontDatabase::hasFamily(arial) && QFontDatabase::hasFamily(liberation))
        QFont::insertSubstitution(arial, liberation);
}

} // namespace pad
