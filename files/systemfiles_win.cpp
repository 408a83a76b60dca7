// The library's file access on Windows: one write loop and one read loop, used by the
// replacement, the direct file and the reader alike.
#include "files/directfile.h"
#include "files/fileerror.h"
#include "files/filereplacement.h"
#include "files/regularfile.h"
#include "files/systemerror.h"
#include "files/utf16.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace files {

namespace {

namespace fs = std::filesystem;
using Action = FileError::Action;

// ReadFile and WriteFile take a DWORD count: larger spans go in steps of this.
constexpr std::size_t kLargestStep = std::size_t(1) << 30;

[[noreturn]] void fail(Action action, const fs::path& file, DWORD error)
{
    throw FileError(action, file, describeSystemError(error));
}

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Every byte out, or the first failure.
void writeAll(HANDLE handle, std::string_view data, const fs::path& file)
{
    while (!data.empty()) {
        const DWORD chunk = DWORD(std::min(data.size(), kLargestStep));
        DWORD written = 0;
        if (!WriteFile(handle, data.data(), chunk, &written, nullptr))
            fail(Action::Write, file, GetLastError());
        if (written == 0)
            fail(Action::Write, file, ERROR_WRITE_FAULT);   // no progress and no reason: never spin on it
        data.remove_prefix(written);
    }
}

// What the handle holds from where it stands to its end, expected bytes or so; one byte past
// limit is read to tell a file that is too long.
std::string readAtMost(HANDLE handle, std::size_t limit, std::size_t expected, const fs::path& file)
{
    const std::size_t stop = limit + (limit < std::numeric_limits<std::size_t>::max() ? 1 : 0);
    std::string content(std::min(expected, limit) + 1, '\0');
    std::size_t have = 0;
    while (have < stop) {
        if (have == content.size())
            content.resize(std::min(content.size() * 2, stop));
        const DWORD wanted = DWORD(std::min(content.size() - have, kLargestStep));
        DWORD got = 0;
        if (!ReadFile(handle, content.data() + have, wanted, &got, nullptr))
            fail(Action::Read, file, GetLastError());
        if (got == 0)
            break;
        have += got;
    }
    if (have > limit)
        throw FileError::tooLarge(Action::Read, file, limit);
    content.resize(have);
    return content;
}

std::wstring fromCodePage(const std::string& path, DWORD flags)
{
    if (path.empty() || path.size() > std::size_t(std::numeric_limits<int>::max()))
        return {};
    const int size = MultiByteToWideChar(CP_ACP, flags, path.data(), int(path.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, flags, path.data(), int(path.size()), wide.data(), size);
    return wide;
}

// Paths come as the program's arguments give them, in the ANSI code page; the system's own
// calls take UTF-16. Bytes that are no text of the code page are refused, never opened as
// another name; the error names the path as near as the code page shows it.
std::wstring widened(const std::string& path, Action action)
{
    if (path.empty())
        return {};
    std::wstring wide = fromCodePage(path, MB_ERR_INVALID_CHARS);
    if (wide.empty())
        throw FileError(action, fromCodePage(path, 0),
                        "its name is not text of the system's code page " + std::to_string(GetACP()));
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

// FILETIME counts 100 ns steps.
constexpr long long kFileTimeStepsPerSecond = 10'000'000;

long long fileTimeSeconds(const FILETIME& time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<long long>(value.QuadPart / kFileTimeStepsPerSecond);
}

} // namespace

std::string pathText(const fs::path& file)
{
    // WTF-8: a name of any UTF-16 units, a lone surrogate included, which u8string() refuses.
    return unicode::utf16ToWtf8(file.native());
}

// --- FileReplacement: an exclusively created temporary file beside the final one (Windows has
// no unnamed files), opened for us alone.

FileReplacement::FileReplacement(const fs::path& file)
    : m_file(file)
    , m_handle(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const fs::path name = temporarySibling(file);
        const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            m_handle = reinterpret_cast<std::intptr_t>(handle);
            m_name = name;
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            fail(Action::Write, file, error);
    }
    throw FileError(Action::Write, file, "no free temporary file name");
}

FileReplacement::~FileReplacement()
{
    if (handleOf(m_handle) != INVALID_HANDLE_VALUE)
        CloseHandle(handleOf(m_handle));
    if (!m_name.empty())
        DeleteFileW(m_name.c_str());
}

void FileReplacement::write(std::string_view bytes)
{
    writeAll(handleOf(m_handle), bytes, m_file);
}

std::string FileReplacement::readBack(std::size_t readLimit)
{
    const HANDLE handle = handleOf(m_handle);
    LARGE_INTEGER size{};
    LARGE_INTEGER start{};
    if (!GetFileSizeEx(handle, &size) || !SetFilePointerEx(handle, start, nullptr, FILE_BEGIN))
        fail(Action::Read, m_file, GetLastError());
    return readAtMost(handle, readLimit, std::size_t(size.QuadPart), m_file);
}

void FileReplacement::commit()
{
    const HANDLE handle = handleOf(m_handle);
    m_handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (!CloseHandle(handle))
        fail(Action::Write, m_file, GetLastError());
    // One step; a link at the name is replaced, never written through.
    if (!MoveFileExW(m_name.c_str(), m_file.c_str(), MOVEFILE_REPLACE_EXISTING))
        fail(Action::Write, m_file, GetLastError());
    m_name.clear();
}

void removeStaleTemporaries(const fs::path& folder, std::span<const std::string_view> names,
                            std::chrono::seconds olderThan)
{
    const fs::path pattern = (folder.empty() ? fs::path(".") : folder) / L"*";
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FILETIME nowTime{};
    GetSystemTimeAsFileTime(&nowTime);
    const long long now = fileTimeSeconds(nowTime);
    do {
        // Only plain files: never a folder, and never a link (a reparse point) or what it names.
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::string entryName = pathText(entry.cFileName);
        const bool ours = std::any_of(names.begin(), names.end(),
                                      [&](std::string_view name) { return isTemporarySiblingOf(entryName, name); });
        if (!ours)
            continue;
        // One dated in the future is no older than anything.
        const long long modified = fileTimeSeconds(entry.ftLastWriteTime);
        if (modified <= now && now - modified >= olderThan.count())
            DeleteFileW((folder / entry.cFileName).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// --- DirectFile

DirectFile::DirectFile(const std::string& path)
    : m_file(widened(path, Action::Write))
    , m_handle(0)
{
    // Opened, not created anew: a device or a pipe at the path stays what it is; a disk file
    // is emptied once it is open.
    const HANDLE handle = CreateFileW(m_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        fail(Action::Write, m_file, GetLastError());
    if (GetFileType(handle) == FILE_TYPE_DISK && !SetEndOfFile(handle)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        fail(Action::Write, m_file, error);
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
}

DirectFile::~DirectFile()
{
    if (m_handle != 0)
        CloseHandle(handleOf(m_handle));
}

void DirectFile::write(std::string_view data)
{
    if (m_handle == 0)
        fail(Action::Write, m_file, ERROR_INVALID_HANDLE);
    writeAll(handleOf(m_handle), data, m_file);
}

void DirectFile::close()
{
    if (m_handle == 0)
        return;
    const HANDLE handle = handleOf(m_handle);
    m_handle = 0;
    if (!CloseHandle(handle))
        fail(Action::Write, m_file, GetLastError());
}

// --- readRegularFile

std::string readRegularFile(const std::string& path, std::size_t maxBytes)
{
    const fs::path shown = widened(path, Action::Read);
    // Backup semantics: a folder opens too, so that it can be named as what it is.
    const Handle file(CreateFileW(shown.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        fail(Action::Read, shown, GetLastError());
    const auto notRegular = [&](const char* what) {
        return FileError(Action::Read, shown, what, FileError::Cause::NotRegular);
    };
    switch (GetFileType(file.get())) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_CHAR:
        throw notRegular("a character device");
    case FILE_TYPE_PIPE:
        throw notRegular("a pipe");
    default:
        throw notRegular("of an unknown kind");
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        fail(Action::Read, shown, GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw notRegular("a directory");
    const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes)
        throw FileError::tooLarge(Action::Read, shown, maxBytes);
    return readAtMost(file.get(), maxBytes, std::size_t(size), shown);
}

} // namespace files
