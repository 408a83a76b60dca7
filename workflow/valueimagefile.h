#pragma once

#include <QByteArrayView>
#include <QImage>

#include <cstddef>
#include <filesystem>

namespace workflow {

// A value image is about 5 KiB; a bitmap that announces more than this is not one of ours.
inline constexpr std::size_t kValueImageMaxBytes = 64 * 1024;

// Writes the image as a 24-bit BMP file (Qt's writer, format "BMP" named), put in place whole by
// replaceFileAndReadBack, and returns the picture read back from that very file, decoded as
// decodeValueImage does: an earlier file of that name stays as it was on any failure, a symbolic
// link at the name is replaced, never written through, and nothing another program puts at the
// name is read. Throws FileError naming the final path.
QImage writeValueImageFile(const QImage& image, const std::filesystem::path& file);

// The picture in a value image file's bytes, with the strict decoder, after its header's size
// is checked against the bytes there and against kValueImageMaxBytes. Throws FileError
// (reading, named file) for anything else.
QImage decodeValueImage(QByteArrayView bytes, const std::filesystem::path& file);

} // namespace workflow
