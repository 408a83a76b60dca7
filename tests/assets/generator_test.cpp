// The generator against the committed images: run into a fresh folder, it must write exactly
// the bytes that are compiled in, or the images have drifted from their source; the icon's
// PNGs must decode to the same pixels (their compressed bytes belong to zlib). Bad output
// folders fail clearly and write nothing. Then the icon as drawn: crisp or smooth by size,
// centred, in the badge's two colours, and offered at every compiled-in size; and the Windows
// icon file, read entry by entry as Windows reads it.
#include "window/programicon.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

const QStringList kImages{QStringLiteral("background.bmp"), QStringLiteral("xmark.bmp"), QStringLiteral("logo.bmp")};
const QList<int> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256};
const QList<int> kCompiledInIconSizes{16, 32, 48, 64, 128, 256};
const QString kIconSvg = QStringLiteral("icons/hicolor/scalable/apps/org.velnor.PickupDemo.svg");
const QString kIconFile = QStringLiteral("pickup-demo.ico");
const QList<int> kIconFileSizes{16, 20, 24, 32, 40, 48, 64, 256};

constexpr QRgb kGreen = qRgb(0, 72, 38);

QString iconPng(int size)
{
    return QStringLiteral("icons/hicolor/%1x%1/apps/org.velnor.PickupDemo.png").arg(size);
}

QString committed(const QString& name)
{
    return QStringLiteral(ASSET_SOURCE_FOLDER "/") + name;
}

struct GeneratorRun {
    int exitCode = -1;
    std::string errors;
};

GeneratorRun runGenerator(const QStringList& arguments)
{
    QProcess generator;
    generator.start(QStringLiteral(ASSET_GENERATOR_PATH), arguments);
    EXPECT_TRUE(generator.waitForFinished(120000)) << generator.errorString().toStdString();
    EXPECT_EQ(generator.exitStatus(), QProcess::NormalExit);
    return {generator.exitCode(), generator.readAllStandardError().toStdString()};
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Every file and folder under root, hidden ones too, as paths relative to it.
std::set<QString> treeOf(const QString& root)
{
    std::set<QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.insert(QDir(root).relativeFilePath(it.next()));
    return entries;
}

// The file and each folder above it.
void addWithFolders(std::set<QString>& entries, QString path)
{
    for (; !path.isEmpty() && path != QStringLiteral("."); path = QFileInfo(path).path())
        entries.insert(path);
}

QImage argb(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

struct IconEntry {
    int side = 0;
    QImage image;
};

unsigned littleEndian(const QByteArray& bytes, qsizetype at, int width)
{
    unsigned value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

// The entries of an icon file, checked as Windows reads them: an icon directory, square 32-bit
// entries, each a whole PNG, laid end to end after the directory up to the file's end.
std::vector<IconEntry> readIconFile(const QByteArray& bytes)
{
    std::vector<IconEntry> entries;
    EXPECT_GE(bytes.size(), 6);
    if (bytes.size() < 6)
        return entries;
    EXPECT_EQ(littleEndian(bytes, 0, 2), 0u) << "reserved";
    EXPECT_EQ(littleEndian(bytes, 2, 2), 1u) << "an icon, not a cursor";
    const unsigned count = littleEndian(bytes, 4, 2);
    qsizetype next = 6 + 16 * qsizetype(count);
    EXPECT_LE(next, bytes.size());
    if (next > bytes.size())
        return entries;
    for (unsigned i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * qsizetype(i);
        SCOPED_TRACE("entry " + std::to_string(i));
        const unsigned width = littleEndian(bytes, entry, 1);
        EXPECT_EQ(littleEndian(bytes, entry + 1, 1), width) << "square";
        EXPECT_EQ(littleEndian(bytes, entry + 2, 2), 0u) << "no palette";
        EXPECT_EQ(littleEndian(bytes, entry + 4, 2), 1u) << "planes";
        EXPECT_EQ(littleEndian(bytes, entry + 6, 2), 32u) << "bits per pixel";
        const qsizetype size = littleEndian(bytes, entry + 8, 4);
        const qsizetype offset = littleEndian(bytes, entry + 12, 4);
        EXPECT_EQ(offset, next) << "images end to end";
        if (offset + size > bytes.size() || offset < next) {
            ADD_FAILURE() << "image out of the file";
            return entries;
        }
        const QByteArray image = bytes.mid(offset, size);
        EXPECT_TRUE(image.startsWith("\x89PNG\r\n\x1a\n"));
        entries.push_back({width == 0 ? 256 : int(width),
                           QImage::fromData(image, "png").convertToFormat(QImage::Format_ARGB32)});
        next = offset + size;
    }
    EXPECT_EQ(next, bytes.size()) << "bytes after the last image";
    return entries;
}

QList<int> sidesOf(const std::vector<IconEntry>& entries)
{
    QList<int> sides;
    for (const IconEntry& entry : entries)
        sides.append(entry.side);
    return sides;
}

TEST(AssetGenerator, WritesExactlyTheCommittedImages)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Stale files of the same names are replaced, not appended to, in a folder that is there
    // and in one that is not yet.
    writeFile(folder.filePath(QStringLiteral("logo.bmp")), QByteArray(20000, 'x'));
    writeFile(folder.filePath(kIconSvg), QByteArray(20000, 'x'));

    const GeneratorRun run = runGenerator({folder.path()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const char* drifted = "differs from what the generator draws: run the generate-assets target";
    for (const QString& name : kImages) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(contents(folder.filePath(name)) == contents(QStringLiteral(":/assets/") + name))
            << name.toStdString() << ' ' << drifted;
    }
    for (const int size : kIconSizes) {
        const QString name = iconPng(size);
        SCOPED_TRACE(name.toStdString());
        const QImage drawn = argb(folder.filePath(name));
        const QImage kept = argb(committed(name));
        ASSERT_FALSE(kept.isNull()) << "assets/" << name.toStdString() << " is missing or not a PNG";
        EXPECT_EQ(kept.size(), QSize(size, size));
        EXPECT_TRUE(drawn == kept) << "assets/" << name.toStdString() << ' ' << drifted;
    }
    EXPECT_TRUE(contents(folder.filePath(kIconSvg)) == contents(committed(kIconSvg)))
        << "assets/" << kIconSvg.toStdString() << ' ' << drifted;
    {
        SCOPED_TRACE(kIconFile.toStdString());
        const std::vector<IconEntry> drawn = readIconFile(contents(folder.filePath(kIconFile)));
        const std::vector<IconEntry> kept = readIconFile(contents(committed(kIconFile)));
        ASSERT_EQ(sidesOf(kept), sidesOf(drawn)) << "assets/" << kIconFile.toStdString() << ' ' << drifted;
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_TRUE(drawn[i].image == kept[i].image)
                << "assets/" << kIconFile.toStdString() << " at " << kept[i].side << " px " << drifted;
    }

    // Those files and their folders, and no temporary file.
    std::set<QString> expected(kImages.begin(), kImages.end());
    for (const int size : kIconSizes)
        addWithFolders(expected, iconPng(size));
    addWithFolders(expected, kIconSvg);
    expected.insert(kIconFile);
    EXPECT_EQ(treeOf(folder.path()), expected);
}

TEST(AssetGenerator, RefusesABadOutputFolderAndWritesNothing)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString file = scratch.filePath(QStringLiteral("plain-file"));
    writeFile(file, {});
    // An image name taken by a folder: nothing may be renamed into place, not even the others,
    // and the icon folders made for them are taken back.
    const QString blocked = scratch.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/logo.bmp")));
    // An icon folder that cannot be made, at once or after the sizes' folders were made.
    const QString noIcons = scratch.filePath(QStringLiteral("no-icons"));
    writeFile(noIcons + QStringLiteral("/icons"), {});
    const QString noScalable = scratch.filePath(QStringLiteral("no-scalable"));
    writeFile(noScalable + QStringLiteral("/icons/hicolor/scalable"), {});
    const std::set<QString> before = treeOf(scratch.path());

    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"no folder given", {}, 2, "usage: asset-generator OUTPUT_FOLDER"},
        {"two folders given", {scratch.path(), scratch.path()}, 2, "usage: asset-generator OUTPUT_FOLDER"},
        {"folder missing", {scratch.filePath(QStringLiteral("missing"))}, 1, "no such folder: "},
        {"a file, not a folder", {file}, 1, "no such folder: "},
        {"an image name taken", {blocked}, 1, "cannot write "},
        {"icons is a file", {noIcons}, 1, "icons is not a folder"},
        {"icons/hicolor/scalable is a file", {noScalable}, 1, "scalable is not a folder"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const GeneratorRun run = runGenerator(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_NE(run.errors.find(row.message), std::string::npos) << run.errors;
    }
    EXPECT_EQ(treeOf(scratch.path()), before);
}

enum class Shade { Transparent, Green, White };

Shade shadeAt(const QImage& icon, QPoint at)
{
    const QRgb pixel = icon.pixel(at);
    if (qAlpha(pixel) == 0)
        return Shade::Transparent;
    return pixel == qRgb(255, 255, 255) ? Shade::White : pixel == kGreen ? Shade::Green : Shade(-1);
}

TEST(ProgramIcon, PutsTheGreenAndTheWhiteWhereTheBadgeIs)
{
    // 16: a 14 pixel badge, corner radius 2. 256: a 224 pixel badge from 16, radius 44.
    const struct {
        int size;
        QPoint at;
        Shade shade;
        const char* where;
    } cases[] = {
        {16, {8, 8}, Shade::White, "the centre"},
        {16, {7, 7}, Shade::White, "the centre's other side"},
        {16, {3, 3}, Shade::Green, "a corner of the badge, off the cross"},
        {16, {1, 8}, Shade::Green, "the badge's left edge"},
        {16, {1, 1}, Shade::Transparent, "the badge's rounded-off corner"},
        {16, {0, 8}, Shade::Transparent, "the margin"},
        {16, {15, 15}, Shade::Transparent, "the far corner"},
        {256, {128, 128}, Shade::White, "the centre"},
        {256, {127, 127}, Shade::White, "the centre's other side"},
        {256, {40, 40}, Shade::Green, "a corner of the badge, off the cross"},
        {256, {128, 16}, Shade::Green, "the badge's top edge"},
        {256, {20, 20}, Shade::Transparent, "the badge's rounded-off corner"},
        {256, {128, 15}, Shade::Transparent, "the margin"},
        {256, {255, 255}, Shade::Transparent, "the far corner"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.size) + " px, " + row.where);
        const QImage icon = argb(QStringLiteral(":/assets/") + iconPng(row.size));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(int(shadeAt(icon, row.at)), int(row.shade));
    }
}

QImage transposed(const QImage& image)
{
    QImage turned(image.height(), image.width(), image.format());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            turned.setPixel(y, x, image.pixel(x, y));
    return turned;
}

// Nothing but the badge's two colours, the green's edge blended by alpha alone, antialiased
// from 32 pixels up; centred on whole pixels: the same turned over either way and about its
// diagonal.
void expectBadgeDrawing(const QImage& icon, int size)
{
    ASSERT_EQ(icon.size(), QSize(size, size));
    EXPECT_TRUE(icon.hasAlphaChannel());
    bool partlyCovered = false;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            const int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            partlyCovered |= alpha < 255;
            ASSERT_TRUE(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)) == kGreen
                        || pixel == qRgb(255, 255, 255))
                << "pixel " << x << "," << y << " is #" << std::hex << pixel;
        }
    }
    EXPECT_EQ(partlyCovered, size >= 32) << "an antialiased edge from 32 pixels up, whole pixels below";
    EXPECT_TRUE(icon == icon.mirrored(true, false));
    EXPECT_TRUE(icon == icon.mirrored(false, true));
    EXPECT_TRUE(icon == transposed(icon));
}

TEST(ProgramIcon, IsCrispWhenSmallSmoothWhenLargeAndCentredAtEverySize)
{
    for (const int size : kIconSizes) {
        SCOPED_TRACE(iconPng(size).toStdString());
        expectBadgeDrawing(argb(committed(iconPng(size))), size);
    }
}

// The Windows icon file holds the same drawing at Windows' own sizes, smallest first; where a
// size is also a hicolor one, the very same pixels. Qt's own reader of icon files agrees.
TEST(ProgramIcon, WindowsIconFileHoldsTheBadgeAtWindowsSizes)
{
    const QByteArray bytes = contents(committed(kIconFile));
    const std::vector<IconEntry> entries = readIconFile(bytes);
    ASSERT_EQ(sidesOf(entries), kIconFileSizes);
    for (const IconEntry& entry : entries) {
        SCOPED_TRACE(std::to_string(entry.side) + " px");
        expectBadgeDrawing(entry.image, entry.side);
        if (kIconSizes.contains(entry.side)) {
            EXPECT_TRUE(entry.image == argb(committed(iconPng(entry.side))));
        }
    }

    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "ico");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    ASSERT_EQ(reader.imageCount(), int(entries.size()));
    for (const IconEntry& entry : entries) {
        SCOPED_TRACE(std::to_string(entry.side) + " px, as Qt reads it");
        EXPECT_TRUE(reader.read().convertToFormat(QImage::Format_ARGB32) == entry.image);
        reader.jumpToNextImage();
    }
}

TEST(ProgramIcon, OffersEveryCompiledInSize)
{
    const QIcon icon = window::programIcon();
    QList<QSize> expected;
    for (const int size : kCompiledInIconSizes)
        expected.append(QSize(size, size));
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, expected);
    // Each size comes from its own file, not scaled from another.
    for (const int size : kCompiledInIconSizes) {
        SCOPED_TRACE(size);
        const QImage shown = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(shown == QImage(committed(iconPng(size))).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

} // namespace
