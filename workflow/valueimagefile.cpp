#include "workflow/valueimagefile.h"

#include "pad/bitmapcodec.h"
#include "workflow/fileerror.h"
#include "workflow/filereplacement.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

namespace workflow {

namespace {

constexpr const char* kBitmapFormat = "BMP";

QByteArray encodeBitmap(const QImage& image, const std::filesystem::path& file)
{
    // Qt writes a 32-bit RGB image as a 24-bit BMP.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kBitmapFormat);
    if (!writer.write(rgb))
        throw FileError(FileError::Action::Write, file, writer.errorString().toStdString());
    return bytes;
}

} // namespace

void writeValueImageFile(const QImage& image, const std::filesystem::path& file)
{
    replaceFile(file, encodeBitmap(image, file));
}

QImage readValueImageFile(const std::filesystem::path& file)
{
    QImage image = pad::decodeBitmap(readWholeFile(file));
    if (image.isNull())
        throw FileError(FileError::Action::Read, file, "not a readable BMP image");
    return image;
}

} // namespace workflow
