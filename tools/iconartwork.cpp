#include "tools/iconartwork.h"

#include "tools/badge.h"
#include "tools/iconfile.h"

#include "generated/applicationid.h"

#include <QBuffer>
#include <QImageWriter>
#include <QString>

#include <stdexcept>
#include <string>

namespace assetgen {

namespace {

// Up to here an antialiased corner of radius 2 to 4 pixels reads as a smudge: whole pixels,
// by the pad's own rule, keep the outline sharp. From 32 up the curve is long enough for its
// grey edge to read as round.
constexpr int kLargestCrispSize = 24;
constexpr int kEdgeSamples = 16;
constexpr int kSvgSide = 256;

// The 1/16 of the side that hicolor icons leave clear, so that the badge looks no bigger than
// the icons beside it in a menu or a task bar. Whole pixels on each side, so the badge keeps
// the parity of the side and its cross stays centred.
int marginFor(int size)
{
    return size / 16;
}

QByteArray encodePng(const QImage& image, const QString& name)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw std::runtime_error("cannot encode " + name.toStdString() + " as PNG: " + writer.errorString().toStdString());
    return bytes;
}

QByteArray number(int value)
{
    return QByteArray::number(value);
}

QByteArray svgRect(int x, int y, int width, int height, QRgb fill, int rx = 0)
{
    QByteArray rect = "  <rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width)
                      + "\" height=\"" + number(height) + "\"";
    if (rx > 0)
        rect += " rx=\"" + number(rx) + "\"";
    return rect + " fill=\"" + QString::asprintf("#%02x%02x%02x", qRed(fill), qGreen(fill), qBlue(fill)).toLatin1()
           + "\"/>\n";
}

} // namespace

QImage drawProgramIcon(int size)
{
    if (size < 16)
        throw std::invalid_argument("no program icon is drawn under 16 pixels, not at " + std::to_string(size));
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // A new image takes its resolution from the screen; the file should not.
    icon.setDotsPerMeterX(3780);
    icon.setDotsPerMeterY(3780);
    const int margin = marginFor(size);
    paintBadge(icon, QPoint(margin, margin), size - 2 * margin,
               size <= kLargestCrispSize ? 1 : kEdgeSamples);
    return icon;
}

QByteArray programIconSvg()
{
    const int margin = marginFor(kSvgSide);
    const BadgeShape badge = badgeShape(kSvgSide - 2 * margin);
    const int across = (kSvgSide - badge.arm) / 2;
    const int along = (kSvgSide - badge.bar) / 2;
    const QByteArray side = number(kSvgSide);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side
           + "\" viewBox=\"0 0 " + side + " " + side + "\">\n"
           "  <title>Brenlow Velnor pickup demo</title>\n"
           + svgRect(margin, margin, badge.side, badge.side, kBadgeGreen, badge.radius)
           + svgRect(across, along, badge.arm, badge.bar, qRgb(255, 255, 255))
           + svgRect(along, across, badge.bar, badge.arm, qRgb(255, 255, 255))
           + "</svg>\n";
}

std::vector<OutputFile> programIconFiles(const QDir& folder)
{
    const QString id = QString::fromLatin1(program::kApplicationId);
    std::vector<OutputFile> files;
    for (const int size : kProgramIconSizes) {
        const QString path = QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id);
        files.push_back({folder.filePath(path), encodePng(drawProgramIcon(size), path)});
    }
    files.push_back({folder.filePath(QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(id)), programIconSvg()});

    const QString ico = QStringLiteral("pickup-demo.ico");
    std::vector<IconImage> images;
    for (const int size : kWindowsIconSizes)
        images.push_back({size, encodePng(drawProgramIcon(size), ico)});
    files.push_back({folder.filePath(ico), iconFile(images)});
    return files;
}

} // namespace assetgen
