#pragma once

// The workflow's one seam to the file system, with one implementation a system
// (filereplacement_posix.cpp; a Windows one stands beside it, using the system's own atomic
// replace). Both throw FileError naming the final path and the system's reason.

#include <QByteArray>
#include <QByteArrayView>

#include <filesystem>

namespace workflow {

// Puts bytes at file as one whole: written to a new, exclusively created temporary file beside
// it (named by temporarySibling), closed, then moved over the name in one atomic step that
// replaces whatever stood there (a symbolic link included) and never writes through it. On any
// failure the temporary file is removed and an earlier file of that name stays as it was. No
// fsync: the value images are scratch files.
void replaceFile(const std::filesystem::path& file, QByteArrayView bytes);

// The whole content of the file at exactly this path.
QByteArray readWholeFile(const std::filesystem::path& file);

// A fresh hidden name beside file for its temporary copy: ".NAME.<16 hex digits>.tmp".
std::filesystem::path temporarySibling(const std::filesystem::path& file);

// Name clashes with another writer's temporary file are retried with a fresh name this often;
// anything else is a real failure.
inline constexpr int kTemporaryNameAttempts = 32;

} // namespace workflow
