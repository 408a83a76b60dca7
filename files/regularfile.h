#pragma once

#include <cstddef>
#include <string>

namespace files {

// The whole of a regular file of at most maxBytes, its path taken as the program's arguments give
// it (in the ANSI code page on Windows). Anything else is refused without blocking on it or
// reading it (a FIFO, a device, a directory: Cause::NotRegular), and so is a file over the limit
// (Cause::TooLarge); one that grows while read is cut at maxBytes + 1 and refused. Throws
// FileError.
std::string readRegularFile(const std::string& path, std::size_t maxBytes);

} // namespace files
