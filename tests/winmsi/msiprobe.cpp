// msi-probe: what the install test asks of Windows itself, one question a run.
//   msi-probe shortcut LINK          prints the shortcut's target, arguments and working folder,
//                                    one "name: value" line each, as the shell resolves them
//   msi-probe close TITLE            waits (60 s at most) for a visible top-level window of that
//                                    title in any process and closes it as its close button does
//   msi-probe stand-in FILE [ARG...] stands in for the demo: writes its working folder and its
//                                    arguments into FILE ("folder: ...", "argument: ..." lines,
//                                    UTF-8) and ends with status 7, so a caller's status is seen
// Status 0 (7 for stand-in); 125 when the question cannot be answered, said on stderr.
#include "win/variantconversion.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kStandInStatus = 7;
constexpr int kOwnFailure = 125;
constexpr DWORD kWaitMs = 60000;
constexpr DWORD kPollMs = 50;

int fail(const std::string& what, long code)
{
    std::fprintf(stderr, "msi-probe: %s (0x%08lx)\n", what.c_str(), static_cast<unsigned long>(code));
    return kOwnFailure;
}

int shortcut(const wchar_t* path)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return fail("cannot start COM", 0);
    // The process ends right after: COM is left to end with it.
    Microsoft::WRL::ComPtr<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
    if (FAILED(result))
        return fail("cannot create a shell link", result);
    Microsoft::WRL::ComPtr<IPersistFile> file;
    result = link.As(&file);
    if (SUCCEEDED(result))
        result = file->Load(path, STGM_READ);
    if (FAILED(result))
        return fail("cannot read the shortcut " + win::utf16ToUtf8(path), result);
    wchar_t target[MAX_PATH] = {};
    wchar_t arguments[INFOTIPSIZE] = {};
    wchar_t folder[MAX_PATH] = {};
    // SLGP_RAWPATH: the path as stored, not resolved against what is there now.
    if (FAILED(result = link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))
        || FAILED(result = link->GetArguments(arguments, INFOTIPSIZE))
        || FAILED(result = link->GetWorkingDirectory(folder, MAX_PATH)))
        return fail("cannot read the shortcut's fields", result);
    std::printf("target: %s\narguments: %s\nworking folder: %s\n", win::utf16ToUtf8(target).c_str(),
                win::utf16ToUtf8(arguments).c_str(), win::utf16ToUtf8(folder).c_str());
    return 0;
}

struct Search {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK visit(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    wchar_t title[256] = {};
    if (IsWindowVisible(window) && !GetWindow(window, GW_OWNER) && GetWindowTextW(window, title, 256) > 0
        && std::wcscmp(title, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

int close(const wchar_t* title)
{
    const ULONGLONG start = GetTickCount64();
    Search search{title, nullptr};
    while (!search.found) {
        EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            break;
        if (GetTickCount64() - start > kWaitMs)
            return fail("no window \"" + win::utf16ToUtf8(title) + "\" in time", 0);
        Sleep(kPollMs);
    }
    PostMessageW(search.found, WM_CLOSE, 0, 0);
    return 0;
}

int standIn(int argc, wchar_t** argv)
{
    std::wstring text;
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    text += L"folder: " + std::wstring(folder) + L"\n";
    for (int i = 3; i < argc; ++i)
        text += L"argument: " + std::wstring(argv[i]) + L"\n";
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out)
        return fail("cannot write " + win::utf16ToUtf8(argv[2]), long(GetLastError()));
    const std::string bytes = win::utf16ToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return kStandInStatus;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring question = argc > 1 ? argv[1] : L"";
    if (question == L"shortcut" && argc == 3)
        return shortcut(argv[2]);
    if (question == L"close" && argc == 3)
        return close(argv[2]);
    if (question == L"stand-in" && argc >= 3)
        return standIn(argc, argv);
    std::fprintf(stderr, "usage: msi-probe shortcut LINK | close TITLE | stand-in FILE [ARG...]\n");
    return kOwnFailure;
}
