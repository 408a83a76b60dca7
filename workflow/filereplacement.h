#pragma once

// The program's one seam for files put in place whole, with one implementation a system
// (filereplacement_posix.cpp; a Windows one stands beside it, using the system's own atomic
// replace): the value images, and the replay's frames. All throw FileError naming the final
// path and the system's reason.

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

namespace workflow {

// Puts bytes at file as one whole and returns what the new file holds, read back through the
// descriptor it was written with: whatever another program puts at the name meanwhile (its own
// picture, a FIFO, a link to a device) is never read. The file is written unnamed where the
// system allows (else as an exclusively created temporary file named by temporarySibling),
// read back, closed, and only then moved over the name in one atomic step that replaces
// whatever stood there (a symbolic link included) and never writes through it. So on any
// failure, the read-back's included, the temporary file is gone and an earlier file of that
// name stays as it was. A file holding more than readLimit bytes is a read failure; no more
// than that is read. No fsync: the value images are scratch files.
QByteArray replaceFileAndReadBack(const std::filesystem::path& file, QByteArrayView bytes, std::size_t readLimit);

// The same, for a file nobody reads back: written unnamed (or as a temporary file), closed, and
// moved over the name; on any failure an earlier file of that name stays as it was.
void replaceFile(const std::filesystem::path& file, QByteArrayView bytes);

// Removes, from folder, the temporary files of ours (temporarySibling's naming) for these file
// names that a run killed while writing left behind, once they are older than olderThan: a
// younger one may be another program's, being written right now. Only regular files go, never
// through a link; whatever cannot be looked at or removed is left alone, without an error (the
// write that follows reports a folder that is really unusable).
void removeStaleTemporaries(const std::filesystem::path& folder, std::span<const std::string_view> names,
                            std::chrono::seconds olderThan);

// A fresh hidden name beside file for its temporary copy: ".NAME.<16 hex digits>.tmp".
std::filesystem::path temporarySibling(const std::filesystem::path& file);

// Whether entry is a name temporarySibling makes for a file called name.
bool isTemporarySiblingOf(std::string_view entry, std::string_view name);

// Name clashes with another writer's temporary file are retried with a fresh name this often;
// anything else is a real failure.
inline constexpr int kTemporaryNameAttempts = 32;

} // namespace workflow
