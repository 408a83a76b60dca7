#pragma once

#include <QImage>

#include <filesystem>

namespace workflow {

// Writes the image as a 24-bit BMP file (Qt's writer, format "BMP" named), put in place whole
// by replaceFile: an earlier file of that name stays as it was on any failure, and a symbolic
// link at the name is replaced, never written through. Throws FileError naming the final path.
void writeValueImageFile(const QImage& image, const std::filesystem::path& file);

// Reads the BMP file at exactly this path (no other spelling of the name is tried) with the
// strict decoder. Throws FileError if it cannot be opened or read or does not decode.
QImage readValueImageFile(const std::filesystem::path& file);

} // namespace workflow
