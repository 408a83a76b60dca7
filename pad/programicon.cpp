#include "pad/programicon.h"

#include <QSize>
#include <QString>

namespace pad {

QIcon programIcon()
{
    QIcon icon;
    // The theme's 22 and 24 pixel files are left out: Qt scales the nearest size well enough,
    // and the SVG would need Qt's SVG support. Giving the size keeps QIcon from opening the
    // file to learn it.
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(QLatin1String(kApplicationId)),
                     QSize(size, size));
    return icon;
}

} // namespace pad
