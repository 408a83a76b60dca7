#pragma once

#include <QImage>

#include <filesystem>

namespace workflow {

// Writes the image as a 24-bit BMP file. The bytes go to a new, exclusively created temporary
// file beside the final one, which is closed and then renamed over the final name; rename(2)
// replaces whatever stood there (a symbolic link included) and never writes through it. On any
// failure the temporary file is removed and an earlier file of that name stays as it was.
// Throws FileError naming the final path. No fsync: these are scratch files.
void writeBitmapFile(const QImage& image, const std::filesystem::path& file);

// Reads the BMP file at exactly this path (no other spelling of the name is tried).
// Throws FileError if it cannot be opened or read or does not decode as a BMP image.
QImage readBitmapFile(const std::filesystem::path& file);

} // namespace workflow
