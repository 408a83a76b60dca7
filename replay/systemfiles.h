#pragma once

// The replay's own file access, and the only code of the replay that calls the system: a POSIX
// build compiles systemfiles_posix.cpp, a Windows one systemfiles_win.cpp (paths in the ANSI
// code page there, as the arguments come). Frames are put in place by workflow/filereplacement,
// as the value images are. A failure throws FileError with the system's reason alone; the
// caller words the message (what was being done, to which file).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace replay::files {

class FileError : public std::runtime_error {
public:
    enum class Kind {
        System,       // what() is the system's reason, e.g. "No such file or directory"
        NotRegular,   // what() says what the file is instead, e.g. "a FIFO"
        TooLarge,     // over the caller's limit; what() is empty
    };
    FileError(Kind kind, const std::string& what)
        : std::runtime_error(what)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The whole of a regular file of at most maxBytes. Anything else is refused without blocking on
// it or reading it (a FIFO, a device, a directory), and so is a file over the limit; one that
// grows while read is cut at maxBytes + 1 and refused.
std::string readRegularFile(const std::string& path, std::size_t maxBytes);

// A file written straight to its path, as a log is: created or emptied, and a device or a pipe
// there stays what it is. What was written before a failure stays. Every write is checked, and
// so is close(); the destructor closes unchecked, for a file given up on.
class DirectFile {
public:
    explicit DirectFile(const std::string& path);
    ~DirectFile();
    DirectFile(const DirectFile&) = delete;
    DirectFile& operator=(const DirectFile&) = delete;

    void write(std::string_view data);
    void close();

private:
    std::intptr_t m_handle;   // the system's: a descriptor, or a HANDLE on Windows
};

} // namespace replay::files
