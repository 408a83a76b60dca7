#pragma once

// Files put in place whole: the value images, the replay's frames, the generated assets. The
// new content is written unnamed where the system allows (else as an exclusively created
// temporary file named by temporarySibling), closed, and only then moved over the name in one
// atomic step that replaces whatever stood there (a symbolic link included) and never writes
// through it: on POSIX a swap of the two names (renameat2 RENAME_EXCHANGE) and the earlier entry
// unlinked, else rename(2); the system's own atomic replace on Windows. So on any failure
// the temporary file is gone and an earlier file of that name stays as it was. No fsync: what
// goes through here is made again by its program. Every failure throws FileError naming the
// final path, with the system's reason.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace files {

// One file's new content on its way into place, for a caller that writes several and puts them
// in place only once all are written. What is not committed goes when it goes out of scope.
class FileReplacement {
public:
    explicit FileReplacement(const std::filesystem::path& file);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(std::string_view bytes);
    // What the new file holds, from its start, read through the handle it was written with:
    // whatever another program puts at the name meanwhile (its own file, a FIFO, a link to a
    // device) is never read. A file holding more than readLimit bytes is a read failure
    // (Cause::TooLarge); no more than that is read.
    std::string readBack(std::size_t readLimit);
    // Closed (checked: a file system may report a failed write only there) and moved over the
    // name; from then on it is no longer ours to remove.
    void commit();

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    std::filesystem::path m_name;   // the temporary file's, while it has one
    std::intptr_t m_handle;         // the system's: a descriptor, or a HANDLE on Windows
};

// Puts bytes at file as one whole and returns what the new file holds, read back before the
// move (FileReplacement::readBack), so a failed read-back still keeps the earlier file.
std::string replaceFileAndReadBack(const std::filesystem::path& file, std::string_view bytes, std::size_t readLimit);

// The same, for a file nobody reads back.
void replaceFile(const std::filesystem::path& file, std::string_view bytes);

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

} // namespace files
