// The library's file access on POSIX: one write loop and one read loop, used by the replacement,
// the direct file and the reader alike.
#include "files/directfile.h"
#include "files/fileerror.h"
#include "files/filereplacement.h"
#include "files/regularfile.h"
#include "files/systemerror.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

namespace fs = std::filesystem;
using Action = FileError::Action;

[[noreturn]] void fail(Action action, const fs::path& file, int error)
{
    throw FileError(action, file, describeSystemError(unsigned(error)));
}

// Every byte out, or the first failure.
void writeAll(int fd, std::string_view data, const fs::path& file)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(Action::Write, file, errno);
        }
        if (written == 0)
            fail(Action::Write, file, EIO);   // no progress and no reason: never spin on it
        data.remove_prefix(std::size_t(written));
    }
}

// What fd holds from where it stands to its end, expected bytes or so; one byte past limit is
// read to tell a file that is too long.
std::string readAtMost(int fd, std::size_t limit, std::size_t expected, const fs::path& file)
{
    const std::size_t stop = limit + (limit < std::numeric_limits<std::size_t>::max() ? 1 : 0);
    std::string content(std::min(expected, limit) + 1, '\0');
    std::size_t have = 0;
    while (have < stop) {
        if (have == content.size())
            content.resize(std::min(content.size() * 2, stop));
        const ssize_t got = ::read(fd, content.data() + have, content.size() - have);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(Action::Read, file, errno);
        }
        if (got == 0)
            break;
        have += std::size_t(got);
    }
    if (have > limit)
        throw FileError::tooLarge(Action::Read, file, limit);
    content.resize(have);
    return content;
}

fs::path folderOf(const fs::path& file)
{
    const fs::path folder = file.parent_path();
    return folder.empty() ? "." : folder;
}

// The errors by which a file system (or an older kernel, which takes O_TMPFILE for a plain
// directory open) says it cannot make unnamed files.
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Closes on every way out; a descriptor given up on is closed unchecked.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

// Gives the unnamed file behind fd the name; 0 or the errno. By the descriptor itself where the
// system allows that (to a process that may search every folder, or on a kernel that allows it
// to the file's own opener), which spares the walk through /proc; else by its /proc entry, self.
int linkDescriptor(int fd, const std::string& self, const fs::path& name)
{
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    const int direct = errno;
    if (direct == EEXIST)
        return direct;
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    // ENOENT here: no /proc, so the direct link's refusal is the reason.
    return errno == ENOENT ? direct : errno;
}

const char* whatItIs(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "of an unknown kind";
}

} // namespace

std::string pathText(const fs::path& file)
{
    return file.native();   // the system's own bytes, as every POSIX call takes them
}

// --- FileReplacement: unnamed where the file system allows, so that a run killed meanwhile
// leaves nothing behind, and named only for the moment before it is moved into place.

FileReplacement::FileReplacement(const fs::path& file)
    : m_file(file)
    , m_handle(::open(folderOf(file).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666))
{
    if (m_handle >= 0)
        return;
    if (!noUnnamedFiles(errno))
        fail(Action::Write, m_file, errno);
    // A file that did not exist before.
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const fs::path name = temporarySibling(m_file);
        m_handle = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_handle >= 0) {
            m_name = name;
            return;
        }
        if (errno != EEXIST)
            fail(Action::Write, m_file, errno);
    }
    throw FileError(Action::Write, m_file, "no free temporary file name");
}

FileReplacement::~FileReplacement()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
    if (!m_name.empty())
        ::unlink(m_name.c_str());
}

void FileReplacement::write(std::string_view bytes)
{
    writeAll(int(m_handle), bytes, m_file);
}

std::string FileReplacement::readBack(std::size_t readLimit)
{
    struct stat info {};
    if (::fstat(int(m_handle), &info) != 0 || ::lseek(int(m_handle), 0, SEEK_SET) != 0)
        fail(Action::Read, m_file, errno);
    return readAtMost(int(m_handle), readLimit, std::size_t(info.st_size), m_file);
}

void FileReplacement::commit()
{
    const int fd = int(m_handle);
    if (m_name.empty()) {
        // An unnamed file gets its temporary name beside the final one, right before the move.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < kTemporaryNameAttempts && m_name.empty(); ++attempt) {
            const fs::path name = temporarySibling(m_file);
            const int error = linkDescriptor(fd, self, name);
            if (error == 0)
                m_name = name;
            else if (error != EEXIST)
                fail(Action::Write, m_file, error);
        }
        if (m_name.empty())
            throw FileError(Action::Write, m_file, "no free temporary file name");
    }
    // Linux frees the descriptor even when close() fails, so it is never closed twice.
    m_handle = -1;
    if (::close(fd) != 0)
        fail(Action::Write, m_file, errno);
    // Renamed over an earlier file, ext4 (auto_da_alloc) starts writing the new one out at once,
    // and the next replace frees those blocks, which a mount with discard makes us wait for: that
    // was most of what a Begin cost. Swapping the two names and removing the earlier entry from
    // ours is the same atomic replace (the name always holds one whole file, a symbolic link there
    // is moved, never written through) without that write.
    if (::renameat2(AT_FDCWD, m_name.c_str(), AT_FDCWD, m_file.c_str(), RENAME_EXCHANGE) == 0) {
        if (::unlink(m_name.c_str()) == 0) {
            m_name.clear();
            return;
        }
        // EISDIR: a directory, which rename(2) refuses to replace. Swapped back, the earlier entry
        // stands again and ours goes with this object; should that fail, ours stays in place and
        // the earlier entry is left alone at our temporary name.
        const int error = errno;
        if (::renameat2(AT_FDCWD, m_name.c_str(), AT_FDCWD, m_file.c_str(), RENAME_EXCHANGE) != 0)
            m_name.clear();
        fail(Action::Write, m_file, error);
    }
    // Nothing at the name yet, or a file system that cannot swap names: the plain move, whose
    // failure is the one to tell. rename(2) replaces a symbolic link rather than writing through it.
    if (::rename(m_name.c_str(), m_file.c_str()) != 0)
        fail(Action::Write, m_file, errno);
    m_name.clear();
}

void removeStaleTemporaries(const fs::path& folder, std::span<const std::string_view> names,
                            std::chrono::seconds olderThan)
{
    const int folderFd = ::open((folder.empty() ? fs::path(".") : folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* const entries = ::fdopendir(folderFd);
    if (entries == nullptr) {
        ::close(folderFd);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        const bool ours = std::any_of(names.begin(), names.end(),
                                      [&](std::string_view name) { return isTemporarySiblingOf(entryName, name); });
        if (!ours)
            continue;
        struct stat status {};
        if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        // One dated in the future is no older than anything.
        const std::time_t modified = status.st_mtim.tv_sec;
        if (modified <= now && now - modified >= olderThan.count())
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(entries);
}

// --- DirectFile

DirectFile::DirectFile(const std::string& path)
    : m_file(path)
    , m_handle(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666))
{
    if (m_handle < 0)
        fail(Action::Write, m_file, errno);
}

DirectFile::~DirectFile()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

void DirectFile::write(std::string_view data)
{
    if (m_handle < 0)
        fail(Action::Write, m_file, EBADF);
    writeAll(int(m_handle), data, m_file);
}

void DirectFile::close()
{
    if (m_handle < 0)
        return;
    // Linux frees the descriptor even when close() fails, so it is never closed twice.
    const int fd = int(m_handle);
    m_handle = -1;
    if (::close(fd) != 0)
        fail(Action::Write, m_file, errno);
}

// --- readRegularFile

std::string readRegularFile(const std::string& path, std::size_t maxBytes)
{
    // O_NONBLOCK: opening a FIFO with no writer would wait for one.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        fail(Action::Read, path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail(Action::Read, path, errno);
    if (!S_ISREG(info.st_mode))
        throw FileError(Action::Read, path, whatItIs(info.st_mode), FileError::Cause::NotRegular);
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        throw FileError::tooLarge(Action::Read, path, maxBytes);
    return readAtMost(fd.get(), maxBytes, std::size_t(info.st_size), path);
}

} // namespace files
