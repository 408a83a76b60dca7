// pickup-demo-menu [ARGUMENT...]: what the Start-menu shortcut starts. Makes the user's own
// working folder, %LOCALAPPDATA%\PickupDemo, starts pickup-demo.exe from this program's folder
// there with the same arguments, waits for it and ends with its status. The demo writes its value
// images into its working folder: started from the Start menu it would otherwise be the system
// folder or the Program Files folder, neither of them the user's.
// A failure of its own (no local application data folder, a working folder that cannot be made,
// a demo that cannot be started) is said in a message box and on stderr, and the status is 1.
#include "files/systemerror.h"
#include "win/modulefile.h"
#include "win/variantconversion.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kTitle[] = L"Brenlow Velnor Demo";
constexpr wchar_t kFolderName[] = L"PickupDemo";
constexpr wchar_t kDemoName[] = L"pickup-demo.exe";
constexpr int kOwnFailure = 1;

// The message goes to stderr too, where there is one (a GUI program started from a console or a
// test has it), so that a script sees what the user sees.
int fail(const std::wstring& message, DWORD error)
{
    const std::wstring text = message + L": " + win::wtf8ToUtf16(files::describeSystemError(error));
    // WTF-8, so that a path with a lone surrogate (which has no UTF-8) is still said.
    std::fprintf(stderr, "pickup-demo-menu: %s\n", win::utf16ToWtf8(text).c_str());
    std::fflush(stderr);
    MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONERROR);
    return kOwnFailure;
}

// The arguments this program was given, exactly as they stand on its command line: everything
// after the program's name, which the system quotes as a whole or ends at the first blank.
std::wstring argumentsGiven()
{
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    PWSTR localData = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &localData);
    if (FAILED(found)) {
        CoTaskMemFree(localData);
        return fail(L"cannot find your local application data folder", DWORD(found));
    }
    const std::wstring folder = std::wstring(localData) + L"\\" + kFolderName;
    CoTaskMemFree(localData);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return fail(L"cannot make the working folder \"" + folder + L"\"", GetLastError());
    // A file of that name is no folder to work in.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(L"cannot make the working folder \"" + folder + L"\"", ERROR_ALREADY_EXISTS);

    const std::wstring self = win::moduleFileName(nullptr);
    if (self.empty())
        return fail(L"cannot find this program's own folder", GetLastError());
    const std::wstring demo = self.substr(0, self.find_last_of(L'\\') + 1) + kDemoName;
    const std::wstring arguments = argumentsGiven();
    std::wstring commandLine = L"\"" + demo + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(demo.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &started))
        return fail(L"cannot start \"" + demo + L"\"", GetLastError());
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = kOwnFailure;
    if (!GetExitCodeProcess(started.hProcess, &status))
        status = kOwnFailure;
    CloseHandle(started.hProcess);
    return int(status);
}
