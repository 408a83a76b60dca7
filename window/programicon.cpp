#include "window/programicon.h"

#include "generated/applicationid.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <algorithm>
#include <array>

namespace window {

namespace {

// The theme's 22 and 24 pixel files are left out: Qt scales the nearest size well enough, and
// the SVG would need Qt's SVG support.
constexpr std::array<int, 6> kSizes{16, 32, 48, 64, 128, 256};

QString resourcePath(int size)
{
    return QStringLiteral(":/assets/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(QLatin1String(program::kApplicationId));
}

// Hands out the compiled-in PNGs, each decoded on first request. Our own engine, because
// QIcon::addFile looks for an icon engine plugin by the file's suffix, and that scan of the
// plugin folders would cost the program's start-up milliseconds before the first paint.
class ProgramIconEngine : public QIconEngine {
public:
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : kSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixmap(size, mode, state).size();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // The smallest file at least as large as asked, else the largest; scaled down to fit.
        std::size_t pick = kSizes.size() - 1;
        for (std::size_t i = 0; i < kSizes.size(); ++i) {
            if (kSizes[i] >= std::max(size.width(), size.height())) {
                pick = i;
                break;
            }
        }
        QPixmap& cached = m_pixmaps[pick];
        if (cached.isNull())
            cached = QPixmap(resourcePath(kSizes[pick]), "PNG");
        if (cached.isNull() || size.isEmpty() || (cached.width() <= size.width() && cached.height() <= size.height()))
            return cached;
        return cached.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

private:
    std::array<QPixmap, kSizes.size()> m_pixmaps;
};

} // namespace

QIcon programIcon()
{
    return QIcon(new ProgramIconEngine);
}

} // namespace window
