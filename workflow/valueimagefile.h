#pragma once

#include "files/fileerror.h"

#include <QByteArrayView>
#include <QImage>

#include <cstddef>
#include <filesystem>
#include <string>

namespace workflow {

// A value image is about 5 KiB; a bitmap that announces more than this is not one of ours.
inline constexpr std::size_t kValueImageMaxBytes = 64 * 1024;

// Writes the image as a 24-bit BMP file (pad::encodeRgbBitmap, byte for byte what Qt's "BMP"
// writer makes of it), put in place whole by files::replaceFileAndReadBack, and returns the
// picture read back from that very file, decoded as decodeValueImage does: an earlier file of
// that name stays as it was on any failure, a symbolic link at the name is replaced, never
// written through, and nothing another program puts at the name is read. Throws files::FileError worded by valueImageError.
QImage writeValueImageFile(const QImage& image, const std::filesystem::path& file);

// The picture in a value image file's bytes, with the strict decoder, after its header's size
// is checked against the bytes there and against kValueImageMaxBytes. Throws valueImageError
// (reading, named file) for anything else.
QImage decodeValueImage(QByteArrayView bytes, const std::filesystem::path& file);

// A value image that could not be written or read, named in full for the operator, its file()
// the full path too:
//   cannot write value image "/home/x/Name.BMP": Permission denied
files::FileError valueImageError(files::FileError::Action action, const std::filesystem::path& file,
                                 const std::string& reason,
                                 files::FileError::Cause cause = files::FileError::Cause::System);

} // namespace workflow
