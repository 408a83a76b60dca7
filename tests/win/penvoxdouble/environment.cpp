#include "tests/win/penvoxdouble/environment.h"
#include "tests/win/penvoxdouble/contract.h"

#include "files/utf16.h"
#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"

#include <windows.h>

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace penvoxdouble {

namespace {

constexpr std::size_t kMaxScriptBytes = 64 * 1024;
const std::string kEventIndices = ", 0 to " + std::to_string(pad::kEventCount - 1);

std::wstring wide(std::string_view text, int line)
{
    try {
        return unicode::utf8ToUtf16(text);
    } catch (const unicode::ConversionError&) {
        throw std::runtime_error("line " + std::to_string(line) + ": the text is not UTF-8");
    }
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view nextWord(std::string_view& rest)
{
    rest = trimmed(rest);
    const std::size_t end = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
}

// A whole number in [low, high], or nothing.
std::optional<int> number(std::string_view text, int low, int high)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

bool inContract(int id)
{
    return findOperation(id, Kind::Call) || findOperation(id, Kind::Get) || findOperation(id, Kind::Put);
}

struct LogFile {
    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool failed = false;
};

LogFile& logFile()
{
    static LogFile file;
    return file;
}

} // namespace

std::vector<Posted> parseScript(std::string_view text)
{
    std::vector<Posted> posted;
    int line = 0;
    while (!text.empty()) {
        ++line;
        const std::size_t newline = text.find('\n');
        std::string_view rest = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        rest = trimmed(rest.substr(0, rest.find('#')));
        if (rest.empty())
            continue;
        const auto fail = [line](const std::string& why) { return std::runtime_error("line " + std::to_string(line) + ": " + why); };
        const std::string_view verb = nextWord(rest);
        if (verb == "key") {
            const std::optional<int> key = number(nextWord(rest), 0, pad::PadScreenLayout::kKeyCount - 1);
            if (!key || !trimmed(rest).empty())
                throw fail("key takes the number of a key, 0 to " + std::to_string(pad::PadScreenLayout::kKeyCount - 1));
            posted.push_back({.kind = Posted::Kind::Touch, .key = std::int16_t(*key)});
            posted.push_back({.kind = Posted::Kind::PenUp});
        } else if (verb == "sign") {
            const std::optional<int> points = number(nextWord(rest), 1, INT16_MAX);
            const std::string_view ink = trimmed(rest);
            if (!points || ink.empty())
                throw fail("sign takes the points (1 to 32767) and the text of the signature");
            posted.push_back({.kind = Posted::Kind::Signature, .points = std::int16_t(*points), .ink = wide(ink, line)});
        } else if (verb == "refuse") {
            const std::optional<int> id = number(nextWord(rest), 0, INT16_MAX);
            if (!id || !trimmed(rest).empty() || !inContract(*id))
                throw fail("refuse takes a dispatch id of the contract");
            posted.push_back({.kind = Posted::Kind::Refuse, .id = *id});
        } else if (verb == "raise") {
            const std::optional<int> id = number(nextWord(rest), 0, INT16_MAX);
            const std::optional<int> event = number(nextWord(rest), 0, pad::kEventCount - 1);
            if (!id || !event || !trimmed(rest).empty() || !inContract(*id))
                throw fail("raise takes a dispatch id of the contract and an event's index" + kEventIndices);
            posted.push_back({.kind = Posted::Kind::RaiseDuring, .id = *id, .event = *event});
        } else if (verb == "closing" || verb == "placing") {
            const std::optional<int> event = number(nextWord(rest), 0, pad::kEventCount - 1);
            if (!event || !trimmed(rest).empty())
                throw fail(std::string(verb) + " takes an event's index" + kEventIndices);
            posted.push_back({.kind = verb == "closing" ? Posted::Kind::RaiseWhileClosing : Posted::Kind::RaiseWhilePlaced, .event = *event});
        } else {
            throw fail("unknown step \"" + std::string(verb) + "\" (key, sign, refuse, raise, closing or placing)");
        }
    }
    if (posted.empty())
        throw std::runtime_error("the script holds no step");
    return posted;
}

std::vector<Posted> readScript(const std::wstring& path)
{
    const std::string named = "PENVOXDOUBLE_SCRIPT " + unicode::utf16ToWtf8(path) + ": ";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error(named + "cannot be opened (error " + std::to_string(GetLastError()) + ")");
    std::string text(kMaxScriptBytes + 1, '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok)
        throw std::runtime_error(named + "cannot be read (error " + std::to_string(error) + ")");
    if (read > kMaxScriptBytes)
        throw std::runtime_error(named + "is larger than " + std::to_string(kMaxScriptBytes) + " bytes");
    text.resize(read);
    try {
        return parseScript(text);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(named + e.what());
    }
}

std::optional<std::wstring> environmentVariable(const wchar_t* name)
{
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::wstring>(std::wstring());
    std::wstring value(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(written);
    return value;
}

void openLogFile(const std::wstring& path)
{
    LogFile& log = logFile();
    if (log.handle != INVALID_HANDLE_VALUE && log.path == path)
        return;
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        throw std::runtime_error("PENVOXDOUBLE_LOG " + unicode::utf16ToWtf8(path) + ": cannot be opened (error " + std::to_string(error) + ")");
    }
    if (log.handle != INVALID_HANDLE_VALUE)
        CloseHandle(log.handle);
    log = LogFile{path, file, false};
}

void appendToLogFile(const std::string& line)
{
    LogFile& log = logFile();
    if (log.handle == INVALID_HANDLE_VALUE || log.failed)
        return;
    const std::string whole = line + '\n';
    DWORD written = 0;
    if (!WriteFile(log.handle, whole.data(), DWORD(whole.size()), &written, nullptr) || written != whole.size()) {
        const DWORD error = GetLastError();
        log.failed = true;
        std::fprintf(stderr, "penvoxdouble: PENVOXDOUBLE_LOG %s: a write failed (error %lu); nothing more goes to it\n",
                     unicode::utf16ToWtf8(log.path).c_str(), error);
        std::fflush(stderr);
    }
}

} // namespace penvoxdouble
