/*
 * Saves an image as a BMP file and loads one back, turning failures into FileError. Writing
 * encodes the whole image in memory before it touches the disk, so an encoding failure leaves
 * nothing to remove; the bytes then go through createExclusive, writeAll, close and rename, in
 * that order. Reading collects the whole file in memory before pad::decodeBitmap sees it.
 */
#include "bitmapfile.h"

#include "bitmapdecoder.h"
#include "fileerror.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workflow {

namespace {

constexpr const char* kBitmapFormat = "BMP";

// Name clashes with another writer's temporary file are retried with a fresh name; anything
// else is a real failure.
constexpr int kTemporaryNameAttempts = 32;

std::string errnoText(int error)
{
    return std::strerror(error);
}

QByteArray encodeBitmap(const QImage& image, const std::filesystem::path& file)
{
    // Qt writes a 32-bit RGB image as a 24-bit BMP.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kBitmapFormat);
    if (!writer.write(rgb))
        throw FileError(FileError::Action::Write, file, writer.errorString().toStdString());
    return bytes;
}

std::filesystem::path temporaryName(const std::filesystem::path& file)
{
    const std::uint64_t salt = QRandomGenerator::global()->generate64();
    char suffix[17];
    // Zero padding keeps the suffix at 16 digits plus the terminator: a salt of 0x2a turns
    // Name.BMP into .Name.BMP.000000000000002a.tmp.
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(salt));
    // Staying in the same directory matters because rename cannot move a file to another file
    // system.
    return file.parent_path() / ("." + file.filename().string() + "." + suffix + ".tmp");
}

// Opens a file that did not exist before; its name is stored in `name`.
int createExclusive(const std::filesystem::path& file, std::filesystem::path& name)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        name = temporaryName(file);
        // O_EXCL makes a taken name fail with EEXIST instead of opening what is there, even a
        // dangling link.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            throw FileError(FileError::Action::Write, file, errnoText(errno));
    }
    throw FileError(FileError::Action::Write, file, "no free temporary file name");
}

// 0 when every byte went out, else the errno of the failing write.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take fewer bytes than offered: if 4096 of 10000 go out, the next round
        // offers the remaining 5904.
        data += written;
        left -= written;
    }
    return 0;
}

} // namespace

void writeBitmapFile(const QImage& image, const std::filesystem::path& file)
{
    const QByteArray bytes = encodeBitmap(image, file);

    std::filesystem::path temporary;
    const int fd = createExclusive(file, temporary);
    int error = writeAll(fd, bytes);
    // The descriptor is closed whether or not the writing succeeded, and close can itself report a
    // late write error. The earlier error wins, as it is the cause.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Skipped after any earlier error, so a partly written file never takes the final name.
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        // The text comes from the saved code, since unlink may have changed errno.
        throw FileError(FileError::Action::Write, file, errnoText(error));
    }
}

QImage readBitmapFile(const std::filesystem::path& file)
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
            // Leaves the loop instead of throwing here, so that the descriptor is closed first.
            error = errno;
            break;
        }
        if (got == 0)
            break;
        // Only the bytes received are appended: a 20000-byte file typically arrives as 16384, then
        // 3616, then 0 for its end.
        bytes.append(chunk, qsizetype(got));
    }
    ::close(fd);
    if (error != 0)
        throw FileError(FileError::Action::Read, file, errnoText(error));

    QImage image = pad::decodeBitmap(bytes);
    if (image.isNull())
        throw FileError(FileError::Action::Read, file, "not a readable BMP image");
    return image;
}

} // namespace workflow
