#include "win/controlregistration.h"

#include "files/utf16.h"

#include <windows.h>

#include <cwctype>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace win {

namespace {

// A ProgID's CurVer names its current versioned ProgID; a loop of them is a broken entry.
constexpr int kMostCurVerSteps = 4;

// A text value as its writer stored it: REG_EXPAND_SZ is expanded by its reader, whose
// bitness can change what it means.
struct RegistryText {
    std::wstring text;
    bool expandable = false;
};

bool keyExists(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::optional<RegistryText> readDefaultValue(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<RegistryText> text;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD type = 0;
        DWORD size = DWORD(buffer.size() * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (status == ERROR_MORE_DATA) {
            buffer.resize(size / sizeof(wchar_t) + 1);
            continue;
        }
        if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
            std::wstring value(buffer.data(), size / sizeof(wchar_t));
            value.resize(std::wcslen(value.c_str()));   // the stored NUL, if any, and what follows
            text = RegistryText{std::move(value), type == REG_EXPAND_SZ};
        }
        break;
    }
    RegCloseKey(key);
    return text;
}

// As COM reads classes: the user's own registrations before the machine's. Windows 7 and later
// keep one ProgID key for both views (the 64-bit one), and Wine's 32-bit programs read it where
// their own view has none; but Wine answers a 64-bit program asking for the 32-bit view with
// WOW6432Node alone. So a ProgID (shared) missing from the 32-bit view is read from the
// 64-bit one; a class key never is.
std::optional<RegistryText> readClassValue(const std::wstring& path, REGSAM view, bool shared = false)
{
    const std::wstring under = L"Software\\Classes\\" + path;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (std::optional<RegistryText> value = readDefaultValue(root, under, view))
            return value;
        if (shared && view != KEY_WOW64_64KEY) {
            if (std::optional<RegistryText> value = readDefaultValue(root, under, KEY_WOW64_64KEY))
                return value;
        }
    }
    return std::nullopt;
}

// Whether the ProgID has a key of its own in the view, read as readClassValue reads a shared one.
bool progIdKnown(const std::wstring& progId, REGSAM view)
{
    const std::wstring under = L"Software\\Classes\\" + progId;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (keyExists(root, under, view) || (view != KEY_WOW64_64KEY && keyExists(root, under, KEY_WOW64_64KEY)))
            return true;
    }
    return false;
}

std::wstring trimmed(std::wstring text)
{
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && std::iswspace(text[first]))
        ++first;
    text.erase(0, first);
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        text = text.substr(1, text.size() - 2);
    return text;
}

std::wstring systemFolder(UINT(WINAPI* get)(LPWSTR, UINT))
{
    wchar_t folder[MAX_PATH];
    const UINT length = get(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

bool startsWithFolder(const std::wstring& path, const std::wstring& folder)
{
    return !folder.empty() && path.size() > folder.size() && (path[folder.size()] == L'\\' || path[folder.size()] == L'/')
        && CompareStringOrdinal(path.c_str(), int(folder.size()), folder.c_str(), int(folder.size()), TRUE) == CSTR_EQUAL;
}

bool isWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool sameNameIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// REG_EXPAND_SZ as a program of the view's bitness expands it: %ProgramFiles% and
// %CommonProgramFiles% are the "(x86)" folders in a 32-bit program only, so in the other view's
// paths they become the variables that name that bitness's folders in this program.
std::wstring expanded(const RegistryText& value, bool otherView)
{
    if (!value.expandable)
        return value.text;
    std::wstring text = value.text;
    if (otherView) {
        const bool ours64 = programBits() == 64;
        const std::pair<std::wstring_view, std::wstring_view> renamed[] = {
            {L"ProgramFiles", ours64 ? L"ProgramFiles(x86)" : L"ProgramW6432"},
            {L"CommonProgramFiles", ours64 ? L"CommonProgramFiles(x86)" : L"CommonProgramW6432"},
        };
        std::wstring out;
        std::size_t at = 0;
        for (;;) {
            const std::size_t open = text.find(L'%', at);
            const std::size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
            if (close == std::wstring::npos)
                break;
            std::wstring_view name = std::wstring_view(text).substr(open + 1, close - open - 1);
            for (const auto& [from, to] : renamed) {
                if (sameNameIgnoringCase(name, from))
                    name = to;
            }
            out.append(text, at, open - at).append(L"%").append(name).append(L"%");
            at = close + 1;
        }
        text = out.append(text, at);
    }
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    std::wstring result(needed, L'\0');
    if (needed == 0 || ExpandEnvironmentStringsW(text.c_str(), result.data(), needed) != needed)
        return text;
    result.resize(needed - 1);
    return result;
}

// Whether the server file is there as the programs of its view see it: the system folder of a
// 32-bit registration is SysWOW64 to a 64-bit program, and a 32-bit program must look past the
// redirection to see a 64-bit registration's. A bare name is looked for on the search path.
bool serverFileExists(std::wstring path, bool otherView)
{
    const bool ours64 = programBits() == 64;
    if (otherView && ours64) {
        const std::wstring system = systemFolder(GetSystemDirectoryW);
        if (startsWithFolder(path, system))
            path = systemFolder(GetSystemWow64DirectoryW) + path.substr(system.size());
    }
    void* redirection = nullptr;
    const bool unredirected = otherView && !ours64 && Wow64DisableWow64FsRedirection(&redirection);
    bool exists = false;
    if (path.find_first_of(L"\\/:") == std::wstring::npos) {
        wchar_t found[MAX_PATH];
        exists = SearchPathW(nullptr, path.c_str(), nullptr, MAX_PATH, found, nullptr) > 0;
    } else {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    if (unredirected)
        Wow64RevertWow64FsRedirection(redirection);
    return exists;
}

// The CLSID a ProgID names in one view, following CurVer to the current versioned ProgID.
std::optional<std::wstring> classOf(const std::wstring& progId, REGSAM view)
{
    std::wstring name = progId;
    for (int step = 0; step <= kMostCurVerSteps; ++step) {
        if (std::optional<RegistryText> clsid = readClassValue(name + L"\\CLSID", view, true)) {
            std::wstring text = trimmed(clsid->text);
            return text.empty() ? std::nullopt : std::optional<std::wstring>(std::move(text));
        }
        const std::optional<RegistryText> current = readClassValue(name + L"\\CurVer", view, true);
        if (!current || current->text.empty() || sameNameIgnoringCase(current->text, name))
            break;
        name = current->text;
    }
    return std::nullopt;
}

// An InprocServer32 that names no file is no in-process server. The texts come from other
// programs' installers: kept whole as WTF-8, a lone surrogate included, never refused.
void findServer(ViewRegistration& in, const std::wstring& clsid, REGSAM view, bool otherView)
{
    in.clsid = unicode::utf16ToWtf8(clsid);
    if (std::optional<RegistryText> server = readClassValue(L"CLSID\\" + clsid + L"\\InprocServer32", view)) {
        const std::wstring path = trimmed(expanded(*server, otherView));
        if (path.empty())
            return;
        in.inProcessServer = unicode::utf16ToWtf8(path);
        in.serverFileExists = serverFileExists(path, otherView);
    }
}

} // namespace

int programBits()
{
    return sizeof(void*) == 8 ? 64 : 32;
}

ControlRegistration lookUpRegistration(const std::string& progId)
{
    std::wstring wide;
    try {
        wide = unicode::utf8ToUtf16(progId);
    } catch (const unicode::ConversionError& e) {
        throw std::runtime_error("the ProgID \"" + progId + "\" is not valid: " + e.what());
    }
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos)
        throw std::runtime_error("a ProgID is a non-empty name");

    ControlRegistration registration;
    registration.programBits = programBits();
    const bool ours64 = registration.programBits == 64;
    const REGSAM oursView = ours64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    const REGSAM otherView = ours64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    registration.otherViewExists = ours64 || isWow64();

    const std::optional<std::wstring> oursClass = classOf(wide, oursView);
    const std::optional<std::wstring> otherClass =
        registration.otherViewExists ? classOf(wide, otherView) : std::nullopt;
    // Windows 7 and later share ProgIDs between the views but never class keys: a 32-bit
    // control's ProgID is seen by 64-bit programs, its in-process server is not. So the class a
    // ProgID names in either view is looked for in both.
    registration.ours.progIdKnown = progIdKnown(wide, oursView);
    registration.ours.classKnown = oursClass.has_value();
    if (const std::optional<std::wstring> clsid = oursClass ? oursClass : otherClass)
        findServer(registration.ours, *clsid, oursView, false);
    if (registration.otherViewExists) {
        registration.other.progIdKnown = progIdKnown(wide, otherView);
        registration.other.classKnown = otherClass.has_value();
        if (const std::optional<std::wstring> clsid = otherClass ? otherClass : oursClass)
            findServer(registration.other, *clsid, otherView, true);
    }
    return registration;
}

} // namespace win
