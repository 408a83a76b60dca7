#include "workflow/filereplacement.h"

#include "win/comerror.h"
#include "workflow/fileerror.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace workflow {

namespace {

[[noreturn]] void fail(FileError::Action action, const std::filesystem::path& file, DWORD error)
{
    throw FileError(action, file, win::describeSystemError(error));
}

// The new content of file while it is written and read back, as an exclusively created
// temporary file beside it (Windows has no unnamed files), opened for us alone. Whatever is
// left of it goes when it goes out of scope.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& file)
        : m_file(file)
    {
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            const std::filesystem::path name = temporarySibling(file);
            m_handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (m_handle != INVALID_HANDLE_VALUE) {
                m_name = name;
                return;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                fail(FileError::Action::Write, file, error);
        }
        throw FileError(FileError::Action::Write, file, "no free temporary file name");
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    ~TemporaryFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        if (!m_name.empty())
            DeleteFileW(m_name.c_str());
    }

    HANDLE handle() const { return m_handle; }

    void write(QByteArrayView bytes)
    {
        const char* data = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            const DWORD chunk = DWORD(std::min<qsizetype>(left, 1 << 30));
            DWORD written = 0;
            if (!WriteFile(m_handle, data, chunk, &written, nullptr))
                fail(FileError::Action::Write, m_file, GetLastError());
            if (written == 0)
                fail(FileError::Action::Write, m_file, ERROR_WRITE_FAULT);   // never spin on no progress
            data += written;
            left -= written;
        }
    }

    // The file's content from its start; one byte past the limit tells a file that is too long.
    QByteArray readBack(std::size_t readLimit)
    {
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(m_handle, start, nullptr, FILE_BEGIN))
            fail(FileError::Action::Read, m_file, GetLastError());
        const std::size_t stop = readLimit + (readLimit < std::size_t(-1) ? 1 : 0);
        QByteArray content;
        char chunk[16384];
        while (std::size_t(content.size()) < stop) {
            const DWORD wanted = DWORD(std::min(sizeof chunk, stop - std::size_t(content.size())));
            DWORD got = 0;
            if (!ReadFile(m_handle, chunk, wanted, &got, nullptr))
                fail(FileError::Action::Read, m_file, GetLastError());
            if (got == 0)
                break;
            content.append(chunk, qsizetype(got));
        }
        if (std::size_t(content.size()) > readLimit)
            throw FileError(FileError::Action::Read, m_file,
                            "it holds more than the " + std::to_string(readLimit) + " bytes expected");
        return content;
    }

    // Checked, since a file system may report a failed write only here.
    void close()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle))
            fail(FileError::Action::Write, m_file, GetLastError());
    }

    // Moves the file over the final name in one step; from here on it is no longer ours to
    // remove. A link at the name is replaced, never written through.
    void moveIntoPlace()
    {
        if (!MoveFileExW(m_name.c_str(), m_file.c_str(), MOVEFILE_REPLACE_EXISTING))
            fail(FileError::Action::Write, m_file, GetLastError());
        m_name.clear();
    }

private:
    std::filesystem::path m_file;
    std::filesystem::path m_name;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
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

std::string utf8Name(const wchar_t* name)
{
    const std::u8string text = std::filesystem::path(name).u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

QByteArray replaceFileAndReadBack(const std::filesystem::path& file, QByteArrayView bytes, std::size_t readLimit)
{
    TemporaryFile temporary(file);
    temporary.write(bytes);
    // Read back before the move: it is the same file, and a failure still keeps the earlier one.
    QByteArray content = temporary.readBack(readLimit);
    temporary.close();
    temporary.moveIntoPlace();
    return content;
}

void replaceFile(const std::filesystem::path& file, QByteArrayView bytes)
{
    TemporaryFile temporary(file);
    temporary.write(bytes);
    temporary.close();
    temporary.moveIntoPlace();
}

void removeStaleTemporaries(const std::filesystem::path& folder, std::span<const std::string_view> names,
                            std::chrono::seconds olderThan)
{
    const std::filesystem::path pattern = (folder.empty() ? std::filesystem::path(".") : folder) / L"*";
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
        const std::string entryName = utf8Name(entry.cFileName);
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

} // namespace workflow
