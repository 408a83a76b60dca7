// resource-report FILE...: what Windows reads from each file's own resources, as plain text:
// the version resource through the version API, the icon groups entry by entry as the system
// makes an icon of each, and the application manifest as the system makes an activation
// context from it. Ends with 1, naming the file, when one cannot be read at all.
#define NOMINMAX
#define UNICODE
#include "files/utf16.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A report is for reading and comparing: WTF-8 shows any resource text, unit for unit.
std::string utf8(std::wstring_view text)
{
    return unicode::utf16ToWtf8(text);
}

std::string dotted(DWORD high, DWORD low)
{
    return std::to_string(HIWORD(high)) + '.' + std::to_string(LOWORD(high)) + '.' + std::to_string(HIWORD(low)) + '.'
           + std::to_string(LOWORD(low));
}

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xffff);
    return text;
}

// Every string a file's Properties may show; those the file lacks are left out of the report.
constexpr const wchar_t* kVersionStrings[] = {
    L"Comments", L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
    L"LegalTrademarks", L"OriginalFilename", L"PrivateBuild", L"ProductName", L"ProductVersion", L"SpecialBuild",
};

void reportVersion(const std::wstring& path, std::string& out)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        out += "version: none\n";
        return;
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        out += "version: unreadable\n";
        return;
    }
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        const char* type = fixed->dwFileType == VFT_APP ? "program" : fixed->dwFileType == VFT_DLL ? "DLL" : "other";
        out += "fixed file version " + dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS) + ", product version "
               + dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS) + ", " + type + ", flags "
               + std::to_string(fixed->dwFileFlags & fixed->dwFileFlagsMask) + "\n";
    } else {
        out += "fixed version: none\n";
    }
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4) {
        out += "translation: none\n";
        return;
    }
    const auto* pairs = static_cast<const WORD*>(value);
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
        const std::string language = hex4(pairs[i]) + hex4(pairs[i + 1]);
        out += "translation " + language + "\n";
        for (const wchar_t* name : kVersionStrings) {
            const std::wstring query = L"\\StringFileInfo\\" + unicode::utf8ToUtf16(language) + L"\\" + name;
            if (VerQueryValueW(block.data(), query.c_str(), &value, &length) && length > 0) {
                std::wstring_view text(static_cast<const wchar_t*>(value), length);
                while (!text.empty() && text.back() == L'\0')
                    text.remove_suffix(1);
                out += "  " + utf8(name) + " \"" + utf8(text) + "\"\n";
            }
        }
    }
}

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
{
    auto& list = *reinterpret_cast<std::vector<std::wstring>*>(names);
    // "#N", as FindResource also reads a number.
    list.push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name);
    return TRUE;
}

BOOL CALLBACK countLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

std::vector<std::wstring> namesOf(HMODULE module, LPCWSTR type)
{
    std::vector<std::wstring> names;
    EnumResourceNamesW(module, type, collectName, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

std::optional<std::string_view> resourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return std::nullopt;
    return std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found));
}

#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitsPerPixel;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The size of the icon the system makes from an icon image, or what went wrong.
std::string madeIcon(HMODULE module, const GroupIconEntry& entry)
{
    const std::optional<std::string_view> image = resourceBytes(module, MAKEINTRESOURCEW(entry.id), RT_ICON);
    if (!image)
        return "no icon image " + std::to_string(entry.id);
    if (image->size() != entry.bytes)
        return "image of " + std::to_string(image->size()) + " bytes, the group says " + std::to_string(entry.bytes);
    const bool png = image->substr(0, 4) == "\x89PNG";
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image->data())), DWORD(image->size()),
                                          TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    if (!icon)
        return "the system makes no icon of it";
    std::string made = "unmeasured";
    ICONINFO info{};
    if (GetIconInfo(icon, &info)) {
        BITMAP bitmap{};
        if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap))
            made = std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
    }
    DestroyIcon(icon);
    return std::string(png ? "PNG" : "bitmap") + ", made " + made;
}

void reportIcons(HMODULE module, std::string& out)
{
    const std::vector<std::wstring> groups = namesOf(module, RT_GROUP_ICON);
    if (groups.empty())
        out += "icons: none\n";
    for (const std::wstring& group : groups) {
        out += "icon " + utf8(group);
        const std::optional<std::string_view> bytes = resourceBytes(module, group.c_str(), RT_GROUP_ICON);
        GroupIconHeader header{};
        if (!bytes || bytes->size() < sizeof header) {
            out += ": unreadable\n";
            continue;
        }
        std::memcpy(&header, bytes->data(), sizeof header);
        out += ", " + std::to_string(header.count) + " images\n";
        for (WORD i = 0; i < header.count; ++i) {
            GroupIconEntry entry{};
            const size_t at = sizeof header + i * sizeof entry;
            if (at + sizeof entry > bytes->size()) {
                out += "  entry " + std::to_string(i) + " past the group's end\n";
                break;
            }
            std::memcpy(&entry, bytes->data() + at, sizeof entry);
            const int width = entry.width ? entry.width : 256;
            const int height = entry.height ? entry.height : 256;
            out += "  " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(entry.bitsPerPixel)
                   + "-bit: " + madeIcon(module, entry) + "\n";
        }
    }
}

// An attribute of the first element of that name that has it, in the manifest's XML; the
// system's own reading below confirms what the text says.
std::string attribute(std::string_view xml, std::string_view element, std::string_view name)
{
    const std::string opening = "<" + std::string(element);
    for (size_t at = xml.find(opening); at != std::string_view::npos; at = xml.find(opening, at + 1)) {
        const std::string_view tag = xml.substr(at, xml.find('>', at) - at);
        const size_t found = tag.find(" " + std::string(name) + "=\"");
        if (found == std::string_view::npos)
            continue;
        const size_t begin = found + name.size() + 3;
        return std::string(tag.substr(begin, tag.find('"', begin) - begin));
    }
    return "(none)";
}

std::string setting(HANDLE context, const wchar_t* space, const wchar_t* name)
{
    wchar_t value[64] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, context, space, name, value, sizeof value / sizeof *value, &written))
        return "(none)";
    return utf8(value);
}

void reportManifest(const std::wstring& path, HMODULE module, std::string& out)
{
    const std::vector<std::wstring> manifests = namesOf(module, RT_MANIFEST);
    if (manifests.empty()) {
        out += "manifests: none\n";
        return;
    }
    for (const std::wstring& manifest : manifests) {
        int languages = 0;
        EnumResourceLanguagesW(module, RT_MANIFEST, manifest.c_str(), countLanguage, reinterpret_cast<LONG_PTR>(&languages));
        out += "manifest " + utf8(manifest) + " in " + std::to_string(languages) + " language(s)\n";
    }
    const std::optional<std::string_view> xml = resourceBytes(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    if (!xml) {
        out += "  no manifest 1: the system starts the program without one\n";
        return;
    }
    out += "  dependency " + attribute(*xml, "assemblyIdentity", "name") + " "
           + attribute(*xml, "assemblyIdentity", "version") + "\n";
    out += "  supportedOS " + attribute(*xml, "supportedOS", "Id") + "\n";

    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    if (context == INVALID_HANDLE_VALUE) {
        out += "  the system makes no activation context of it: error " + std::to_string(GetLastError()) + "\n";
        return;
    }
    out += "  as the system reads it:\n";
    out += "    dpiAware " + setting(context, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware") + "\n";
    out += "    dpiAwareness "
           + setting(context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness") + "\n";
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    SIZE_T written = 0;
    std::string runLevel = "(none)";
    if (QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, &written)) {
        switch (level.RunLevel) {
        case ACTCTX_RUN_LEVEL_AS_INVOKER: runLevel = "asInvoker"; break;
        case ACTCTX_RUN_LEVEL_HIGHEST_AVAILABLE: runLevel = "highestAvailable"; break;
        case ACTCTX_RUN_LEVEL_REQUIRE_ADMIN: runLevel = "requireAdministrator"; break;
        default: runLevel = "unspecified"; break;
        }
        if (level.UiAccess)
            runLevel += ", uiAccess";
    }
    out += "    execution level " + runLevel + "\n";
    ReleaseActCtx(context);
}

bool report(const wchar_t* argument, std::string& out)
{
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(argument, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return false;
    const std::wstring path(full, length);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return false;
    std::wstring_view name(path);
    name.remove_prefix(name.find_last_of(L"\\/") + 1);
    out += "file " + utf8(name) + "\n";
    reportVersion(path, out);
    reportIcons(module, out);
    reportManifest(path, module, out);
    FreeLibrary(module);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fputs("usage: resource-report FILE...\n", stderr);
        return 2;
    }
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (!report(argv[i], out)) {
            std::fprintf(stderr, "resource-report: cannot read the resources of %s: error %lu\n", utf8(argv[i]).c_str(),
                         GetLastError());
            return 1;
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
