#include "workflow/valueimagefile.h"

#include "files/filereplacement.h"
#include "pad/bitmapcodec.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace workflow {

namespace {

using Action = files::FileError::Action;

constexpr const char* kNoPicture = "Image is empty";   // as Qt's writer said it
constexpr const char* kUnreadable = "not a readable BMP image";

// BITMAPFILEHEADER: "BM", then the file's size (little-endian) at byte 2, 14 bytes in all.
constexpr qsizetype kFileHeaderSize = 14;
constexpr qsizetype kFileSizeField = 2;

std::filesystem::path fullPath(const std::filesystem::path& file)
{
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(file, ec);
    return ec ? file : full.lexically_normal();
}

// The bytes Qt's "BMP" writer made of the image, which is what the files have always held: a
// 24-bit bitmap at the image's own resolution. Our encoder spares Begin the writer's plugin
// look-up and buffer three times over.
QByteArray encodeBitmap(const QImage& image, const std::filesystem::path& file)
{
    if (image.isNull())
        throw valueImageError(Action::Write, file, kNoPicture);
    return pad::encodeRgbBitmap(image, pad::BitmapResolution::OfImage);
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
        throw valueImageError(Action::Write, file,
                              "its " + std::to_string(bytes.size()) + " bytes are more than a value image's "
                                  + std::to_string(kValueImageMaxBytes));
    const std::size_t readLimit = std::min(announcedSize(bytes).value_or(kValueImageMaxBytes), kValueImageMaxBytes);
    std::string readBack;
    try {
        readBack = files::replaceFileAndReadBack(file, std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                                 readLimit);
    } catch (const files::FileError& error) {
        throw valueImageError(error.action(), file, error.reason(), error.cause());
    }
    return decodeValueImage(readBack, file);
}

QImage decodeValueImage(QByteArrayView bytes, const std::filesystem::path& file)
{
    const std::optional<std::size_t> announced = announcedSize(bytes);
    if (!announced)
        throw valueImageError(Action::Read, file, kUnreadable);
    if (*announced > kValueImageMaxBytes)
        throw valueImageError(Action::Read, file,
                              "its header announces " + std::to_string(*announced) + " bytes, more than a value image's "
                                  + std::to_string(kValueImageMaxBytes));
    if (*announced != std::size_t(bytes.size()))
        throw valueImageError(Action::Read, file,
                              "its header announces " + std::to_string(*announced) + " bytes, but it holds "
                                  + std::to_string(bytes.size()));
    QImage image = pad::decodeBitmap(bytes);
    if (image.isNull())
        throw valueImageError(Action::Read, file, kUnreadable);
    return image;
}

files::FileError valueImageError(files::FileError::Action action, const std::filesystem::path& file,
                                 const std::string& reason, files::FileError::Cause cause)
{
    const std::filesystem::path full = fullPath(file);
    const char* verb = action == Action::Write ? "cannot write" : "cannot read";
    return files::FileError(action, full, reason, cause,
                            std::string(verb) + " value image \"" + files::pathText(full) + "\": " + reason);
}

} // namespace workflow
