#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace files {

// A file written straight to its path, as a log is: created or emptied, and a device or a pipe
// there stays what it is. What was written before a failure stays. Every write is checked, and
// so is close(); the destructor closes unchecked, for a file given up on. The path is taken as
// the program's arguments give it (in the ANSI code page on Windows). Failures throw FileError.
class DirectFile {
public:
    explicit DirectFile(const std::string& path);
    ~DirectFile();
    DirectFile(const DirectFile&) = delete;
    DirectFile& operator=(const DirectFile&) = delete;

    void write(std::string_view data);
    void close();

private:
    std::filesystem::path m_file;
    std::intptr_t m_handle;   // the system's: a descriptor, or a HANDLE on Windows
};

} // namespace files
