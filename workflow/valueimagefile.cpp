#include "workflow/valueimagefile.h"

#include "pad/bitmapcodec.h"
#include "workflow/fileerror.h"
#include "workflow/filereplacement.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace workflow {

namespace {

constexpr const char* kBitmapFormat = "BMP";
constexpr const char* kUnreadable = "not a readable BMP image";

// BITMAPFILEHEADER: "BM", then the file's size (little-endian) at byte 2, 14 bytes in all.
constexpr qsizetype kFileHeaderSize = 14;
constexpr qsizetype kFileSizeField = 2;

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

// The file size a bitmap's header announces; none for bytes that do not start like a bitmap.
std::optional<std::size_t> announcedSize(QByteArrayView bytes)
{
    if (bytes.size() < kFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= std::uint32_t(std::uint8_t(bytes[kFileSizeField + i])) << (8 * i);
    return size;
}

} // namespace

QImage writeValueImageFile(const QImage& image, const std::filesystem::path& file)
{
    const QByteArray bytes = encodeBitmap(image, file);
    // Refused before anything is written: it could not be read back.
    if (std::size_t(bytes.size()) > kValueImageMaxBytes)
        throw FileError(FileError::Action::Write, file,
                        "its " + std::to_string(bytes.size()) + " bytes are more than a value image's "
                            + std::to_string(kValueImageMaxBytes));
    const std::size_t readLimit = std::min(announcedSize(bytes).value_or(kValueImageMaxBytes), kValueImageMaxBytes);
    return decodeValueImage(replaceFileAndReadBack(file, bytes, readLimit), file);
}

QImage decodeValueImage(QByteArrayView bytes, const std::filesystem::path& file)
{
    const std::optional<std::size_t> announced = announcedSize(bytes);
    if (!announced)
        throw FileError(FileError::Action::Read, file, kUnreadable);
    if (*announced > kValueImageMaxBytes)
        throw FileError(FileError::Action::Read, file,
                        "its header announces " + std::to_string(*announced) + " bytes, more than a value image's "
                            + std::to_string(kValueImageMaxBytes));
    if (*announced != std::size_t(bytes.size()))
        throw FileError(FileError::Action::Read, file,
                        "its header announces " + std::to_string(*announced) + " bytes, but it holds "
                            + std::to_string(bytes.size()));
    QImage image = pad::decodeBitmap(bytes);
    if (image.isNull())
        throw FileError(FileError::Action::Read, file, kUnreadable);
    return image;
}

} // namespace workflow
