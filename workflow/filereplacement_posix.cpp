#include "workflow/filereplacement.h"

#include "workflow/fileerror.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workflow {

namespace {

std::string errnoText(int error)
{
    return std::strerror(error);
}

// Opens a file that did not exist before; its name is stored in `name`.
int createExclusive(const std::filesystem::path& file, std::filesystem::path& name)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        name = temporarySibling(file);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            throw FileError(FileError::Action::Write, file, errnoText(errno));
    }
    throw FileError(FileError::Action::Write, file, "no free temporary file name");
}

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

} // namespace

void replaceFile(const std::filesystem::path& file, QByteArrayView bytes)
{
    std::filesystem::path temporary;
    const int fd = createExclusive(file, temporary);
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // rename(2) replaces a symbolic link at the name rather than writing through it.
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw FileError(FileError::Action::Write, file, errnoText(error));
    }
}

QByteArray readWholeFile(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError(FileError::Action::Read, file, errnoText(errno));

    QByteArray bytes;
    int error = 0;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    ::close(fd);
    if (error != 0)
        throw FileError(FileError::Action::Read, file, errnoText(error));
    return bytes;
}

} // namespace workflow
