#include "replay/systemfiles.h"

#include "win/comerror.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

namespace replay::files {

namespace {

[[noreturn]] void systemFailure(DWORD error)
{
    throw FileError(FileError::Kind::System, win::describeSystemError(error));
}

// Paths come as the program's arguments and std::filesystem take them, in the ANSI code page;
// the system's own calls take UTF-16.
std::wstring widened(const std::string& path)
{
    if (path.empty())
        return {};
    const int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), nullptr, 0);
    if (size <= 0)
        systemFailure(ERROR_INVALID_NAME);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), wide.data(), size);
    return wide;
}

// Closes on every way out; a handle given up on is closed unchecked.
class Handle {
public:
    explicit Handle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~Handle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

} // namespace

std::string readRegularFile(const std::string& path, std::size_t maxBytes)
{
    // Backup semantics: a folder opens too, so that it can be named as what it is.
    Handle file(CreateFileW(widened(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        systemFailure(GetLastError());
    switch (GetFileType(file.get())) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_CHAR:
        throw FileError(FileError::Kind::NotRegular, "a character device");
    case FILE_TYPE_PIPE:
        throw FileError(FileError::Kind::NotRegular, "a pipe");
    default:
        throw FileError(FileError::Kind::NotRegular, "of an unknown kind");
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        systemFailure(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw FileError(FileError::Kind::NotRegular, "a directory");
    const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes)
        throw FileError(FileError::Kind::TooLarge, "");

    std::string text(std::size_t(size) + 1, '\0');
    std::size_t have = 0;
    while (have <= maxBytes) {
        if (have == text.size())
            text.resize(std::min(text.size() * 2, maxBytes + 1));
        DWORD got = 0;
        const DWORD wanted = DWORD(std::min<std::size_t>(text.size() - have, 1u << 30));
        if (!ReadFile(file.get(), text.data() + have, wanted, &got, nullptr))
            systemFailure(GetLastError());
        if (got == 0)
            break;
        have += got;
    }
    if (have > maxBytes)
        throw FileError(FileError::Kind::TooLarge, "");
    text.resize(have);
    return text;
}

DirectFile::DirectFile(const std::string& path)
{
    // Opened, not created anew: a device or a pipe at the path stays what it is; a disk file
    // is emptied once it is open.
    const HANDLE handle = CreateFileW(widened(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        systemFailure(GetLastError());
    if (GetFileType(handle) == FILE_TYPE_DISK && !SetEndOfFile(handle)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        systemFailure(error);
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
}

DirectFile::~DirectFile()
{
    if (m_handle != 0)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

void DirectFile::write(std::string_view data)
{
    if (m_handle == 0)
        systemFailure(ERROR_INVALID_HANDLE);
    const HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
    while (!data.empty()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(data.size(), 1u << 30));
        if (!WriteFile(handle, data.data(), chunk, &written, nullptr))
            systemFailure(GetLastError());
        if (written == 0)
            systemFailure(ERROR_WRITE_FAULT);   // no progress and no reason: never spin on it
        data.remove_prefix(written);
    }
}

void DirectFile::close()
{
    if (m_handle == 0)
        return;
    const HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
    m_handle = 0;
    if (!CloseHandle(handle))
        systemFailure(GetLastError());
}

} // namespace replay::files
