// Preloaded into a process, refuses every open of an unnamed file as a file system without them
// does (EOPNOTSUPP), so that the value images' named-temporary path runs for real. Every other
// open goes straight to the kernel.
#include <cerrno>
#include <cstdarg>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openAt(int folder, const char* path, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return int(::syscall(SYS_openat, folder, path, flags, mode));
}

bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

// The mode argument is there only for the flags that take one.
#define PICKUP_MODE(flags, last)                                                                   \
    mode_t mode = 0;                                                                               \
    if (takesMode(flags)) {                                                                        \
        va_list rest;                                                                              \
        va_start(rest, last);                                                                      \
        mode = mode_t(va_arg(rest, int));                                                          \
        va_end(rest);                                                                              \
    }

extern "C" {

int open(const char* path, int flags, ...)
{
    PICKUP_MODE(flags, flags)
    return openAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    PICKUP_MODE(flags, flags)
    return openAt(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    PICKUP_MODE(flags, flags)
    return openAt(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    PICKUP_MODE(flags, flags)
    return openAt(folder, path, flags, mode);
}

} // extern "C"
