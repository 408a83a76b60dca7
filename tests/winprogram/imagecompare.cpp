// image-compare EXPECTED ACTUAL: compares the pictures two runs of pickup-replay wrote, each
// folder with its subfolders. Both must hold the same names (*.bmp and *.png); a BMP must match
// byte for byte, as both programs write it with the one codec; a PNG pixel for pixel, since two
// zlib builds may pack the same pixels differently. Every difference is told with where it lies
// and how many pixels it covers. Exit status 0 when everything matches, 1 when anything
// differs or cannot be read, 2 for a usage error.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void say(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// Relative name -> full path of every picture under folder.
QMap<QString, QString> picturesUnder(const QString& folder)
{
    QMap<QString, QString> pictures;
    const QDir root(QDir(folder).absolutePath());
    QDirIterator it(root.path(), {QStringLiteral("*.bmp"), QStringLiteral("*.png")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        pictures.insert(root.relativeFilePath(path), path);
    }
    return pictures;
}

bool readWhole(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

QString colour(QRgb pixel)
{
    return QStringLiteral("#%1").arg(pixel, 8, 16, QLatin1Char('0'));
}

// Empty when the pixels match; else how many differ, their bounding box and the first one.
QString pixelDifference(const QImage& expected, const QImage& actual)
{
    if (expected.size() != actual.size())
        return QStringLiteral("size %1 x %2, expected %3 x %4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    // One format for both: the same pixels may come back as indexed or as true colour.
    const QImage a = expected.convertToFormat(QImage::Format_ARGB32);
    const QImage b = actual.convertToFormat(QImage::Format_ARGB32);
    qint64 count = 0;
    int left = a.width(), top = a.height(), right = -1, bottom = -1;
    int firstX = 0, firstY = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x])
                continue;
            if (count == 0) {
                firstX = x;
                firstY = y;
            }
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (count == 0)
        return {};
    return QStringLiteral("%1 of %2 pixels differ, in x %3..%4, y %5..%6, the first at (%7, %8): expected %9, got %10")
        .arg(count).arg(qint64(a.width()) * a.height())
        .arg(left).arg(right).arg(top).arg(bottom).arg(firstX).arg(firstY)
        .arg(colour(a.pixel(firstX, firstY)), colour(b.pixel(firstX, firstY)));
}

// Empty when the two files match; else what differs.
QString difference(const QString& name, const QString& expectedPath, const QString& actualPath)
{
    QByteArray expectedBytes, actualBytes;
    if (!readWhole(expectedPath, expectedBytes))
        return QStringLiteral("cannot read %1").arg(expectedPath);
    if (!readWhole(actualPath, actualBytes))
        return QStringLiteral("cannot read %1").arg(actualPath);
    const bool bmp = name.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
    if (bmp && expectedBytes == actualBytes)
        return {};
    const char* format = bmp ? "BMP" : "PNG";
    const QImage expected = QImage::fromData(expectedBytes, format);
    const QImage actual = QImage::fromData(actualBytes, format);
    if (expected.isNull())
        return QStringLiteral("%1 is not a readable %2").arg(expectedPath, QLatin1String(format));
    if (actual.isNull())
        return QStringLiteral("%1 is not a readable %2").arg(actualPath, QLatin1String(format));
    const QString pixels = pixelDifference(expected, actual);
    if (!bmp)
        return pixels;
    const QString bytes = QStringLiteral("%1 bytes, expected %2 bytes").arg(actualBytes.size()).arg(expectedBytes.size());
    return pixels.isEmpty() ? QStringLiteral("same pixels, other bytes (%1)").arg(bytes)
                            : QStringLiteral("%1 (%2)").arg(pixels, bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: image-compare EXPECTED ACTUAL\n", stderr);
        return 2;
    }
    const QString expectedFolder = QString::fromLocal8Bit(argv[1]);
    const QString actualFolder = QString::fromLocal8Bit(argv[2]);
    const QMap<QString, QString> expected = picturesUnder(expectedFolder);
    const QMap<QString, QString> actual = picturesUnder(actualFolder);
    // Two empty folders match, but prove nothing.
    if (expected.isEmpty()) {
        say(QStringLiteral("no pictures in %1").arg(expectedFolder));
        return EXIT_FAILURE;
    }

    int names = int(expected.size());
    int differing = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key())) {
            say(QStringLiteral("%1: only in %2").arg(it.key(), expectedFolder));
            ++differing;
            continue;
        }
        const QString what = difference(it.key(), it.value(), actual.value(it.key()));
        say(QStringLiteral("%1: %2").arg(it.key(), what.isEmpty() ? QStringLiteral("same") : what));
        differing += what.isEmpty() ? 0 : 1;
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key())) {
            say(QStringLiteral("%1: only in %2").arg(it.key(), actualFolder));
            ++names;
            ++differing;
        }
    }
    say(differing == 0 ? QStringLiteral("%1 pictures compared: all the same").arg(names)
                       : QStringLiteral("%1 of %2 pictures differ").arg(differing).arg(names));
    return differing == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
