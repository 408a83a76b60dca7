/*
 * Reads a regular file whole and writes log-like files, both straight through POSIX descriptors.
 * Type and size are checked on the open descriptor, not on the path, so the file checked is the
 * one read. Interrupted reads and writes are retried, and other failures leave as FileError.
 */
#include "replay/systemfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replay::files {

namespace {

// The error number is passed in, so errno is read right at the failed call, before another call
// can change it.
[[noreturn]] void systemFailure(int error)
{
    throw FileError(FileError::Kind::System, std::strerror(error));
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

// write() may accept only part: if it takes 4 of 10 bytes, the loop goes on with the remaining 6.
void writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            systemFailure(errno);
        }
        if (n == 0)
            systemFailure(EIO);   // no progress and no reason: never spin on it
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

std::string readRegularFile(const std::string& path, std::size_t maxBytes)
{
    // O_NONBLOCK: opening a FIFO with no writer would wait for one.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        systemFailure(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        systemFailure(errno);
    if (!S_ISREG(info.st_mode))
        throw FileError(FileError::Kind::NotRegular, whatItIs(info.st_mode));
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        throw FileError(FileError::Kind::TooLarge, "");

    // The extra byte lets the read that finds the end run without growing the buffer: a 10-byte
    // file fills 10 of 11.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t have = 0;
    while (have <= maxBytes) {
        // Still grows each time, as have is at most maxBytes here. With a limit of 100, a 10-byte
        // file that keeps growing gets 11, 22, 44, 88, then 101 bytes.
        if (have == text.size())
            text.resize(std::min(text.size() * 2, maxBytes + 1));
        const ssize_t n = ::read(fd.get(), text.data() + have, text.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            systemFailure(errno);
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (have > maxBytes)
        throw FileError(FileError::Kind::TooLarge, "");
    text.resize(have);
    return text;
}

DirectFile::DirectFile(const std::string& path)
    : m_handle(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666))
{
    if (m_handle < 0)
        systemFailure(errno);
}

DirectFile::~DirectFile()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

void DirectFile::write(std::string_view data)
{
    // After close() the handle is -1, so a late write fails instead of reaching a reused
    // descriptor.
    if (m_handle < 0)
        systemFailure(EBADF);
    writeAll(static_cast<int>(m_handle), data);
}

void DirectFile::close()
{
    if (m_handle < 0)
        return;
    // Linux frees the descriptor even when close() fails, so it is never closed twice.
    const int fd = static_cast<int>(m_handle);
    // Cleared before closing, so if the failure below throws, the destructor finds nothing left to
    // close.
    m_handle = -1;
    if (::close(fd) != 0)
        systemFailure(errno);
}

} // namespace replay::files
