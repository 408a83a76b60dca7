#include "workflow/filereplacement.h"

#include "workflow/fileerror.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workflow {

namespace {

std::string errnoText(int error)
{
    return std::strerror(error);
}

std::filesystem::path folderOf(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? "." : folder;
}

// The errors by which a file system (or an older kernel, which takes O_TMPFILE for a plain
// directory open) says it cannot make unnamed files.
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The new content of file while it is written and read back: unnamed where the file system
// allows, so that a run killed meanwhile leaves nothing behind, and named only for the moment
// before it is moved into place. Whatever is left of it goes when it goes out of scope.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& file)
        : m_file(file)
    {
        m_fd = ::open(folderOf(file).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return;
        if (!noUnnamedFiles(errno))
            throw FileError(FileError::Action::Write, file, errnoText(errno));
        createNamed();
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.empty())
            ::unlink(m_name.c_str());
    }

    int fd() const { return m_fd; }

    // Gives an unnamed file its temporary name beside the final one, right before the move.
    void name()
    {
        if (!m_name.empty())
            return;
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            const std::filesystem::path name = temporarySibling(m_file);
            int error = 0;
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                error = errno;
                // Without /proc, linking the descriptor itself may still be allowed.
                if (error == ENOENT && ::linkat(m_fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
                    error = 0;
                else if (error == ENOENT)
                    error = errno;
            }
            if (error == 0) {
                m_name = name;
                return;
            }
            if (error != EEXIST)
                throw FileError(FileError::Action::Write, m_file, errnoText(error));
        }
        throw FileError(FileError::Action::Write, m_file, "no free temporary file name");
    }

    // Checked, since a file system may report a failed write only here.
    void close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throw FileError(FileError::Action::Write, m_file, errnoText(errno));
    }

    // Moves the named file over the final name; from here on it is no longer ours to remove.
    void moveIntoPlace()
    {
        // rename(2) replaces a symbolic link at the name rather than writing through it.
        if (::rename(m_name.c_str(), m_file.c_str()) != 0)
            throw FileError(FileError::Action::Write, m_file, errnoText(errno));
        m_name.clear();
    }

private:
    // Where the file system has no unnamed files: a file that did not exist before.
    void createNamed()
    {
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            const std::filesystem::path name = temporarySibling(m_file);
            m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_name = name;
                return;
            }
            if (errno != EEXIST)
                throw FileError(FileError::Action::Write, m_file, errnoText(errno));
        }
        throw FileError(FileError::Action::Write, m_file, "no free temporary file name");
    }

    std::filesystem::path m_file;
    std::filesystem::path m_name;
    int m_fd = -1;
};

// 0 when every byte went out, else the errno of the failing write.
int writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// The file's content from its start; one byte past the limit tells a file that is too long.
QByteArray readBack(int fd, const std::filesystem::path& file, std::size_t readLimit)
{
    const std::size_t stop = readLimit + (readLimit < std::size_t(-1) ? 1 : 0);
    QByteArray content;
    char chunk[16384];
    while (std::size_t(content.size()) < stop) {
        const std::size_t wanted = std::min(sizeof chunk, stop - std::size_t(content.size()));
        const ssize_t got = ::pread(fd, chunk, wanted, off_t(content.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(FileError::Action::Read, file, errnoText(errno));
        }
        if (got == 0)
            break;
        content.append(chunk, qsizetype(got));
    }
    if (std::size_t(content.size()) > readLimit)
        throw FileError(FileError::Action::Read, file,
                        "it holds more than the " + std::to_string(readLimit) + " bytes expected");
    return content;
}

} // namespace

QByteArray replaceFileAndReadBack(const std::filesystem::path& file, QByteArrayView bytes, std::size_t readLimit)
{
    TemporaryFile temporary(file);
    if (const int error = writeAll(temporary.fd(), bytes); error != 0)
        throw FileError(FileError::Action::Write, file, errnoText(error));
    // Read back before the move: it is the same file, and a failure still keeps the earlier one.
    QByteArray content = readBack(temporary.fd(), file, readLimit);
    temporary.name();
    temporary.close();
    temporary.moveIntoPlace();
    return content;
}

void replaceFile(const std::filesystem::path& file, QByteArrayView bytes)
{
    TemporaryFile temporary(file);
    if (const int error = writeAll(temporary.fd(), bytes); error != 0)
        throw FileError(FileError::Action::Write, file, errnoText(error));
    temporary.name();
    temporary.close();
    temporary.moveIntoPlace();
}

void removeStaleTemporaries(const std::filesystem::path& folder, std::span<const std::string_view> names,
                            std::chrono::seconds olderThan)
{
    const int folderFd = ::open((folder.empty() ? std::filesystem::path(".") : folder).c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

} // namespace workflow
