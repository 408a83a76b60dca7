// wm-close [--title TITLE] [--timeout SECONDS] PROGRAM [ARGUMENT...]
// Starts PROGRAM with the arguments, waits until it shows a visible top-level window that no
// other window owns (one with this title, when given), posts WM_CLOSE to that window as a click
// on its close button would, and waits for the program to end. The program shares wm-close's
// standard streams; "--" ends wm-close's options.
// Exit status: the program's own; 124 when it did not end in time after the close (it is ended
// then); 125 when wm-close could not do its part: a usage error, a program that cannot be
// started, no such window in time (the program is ended), or a program that ended before it
// showed one. Each wait lasts at most the timeout (60 s unless given).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kTimedOut = 124;
constexpr int kOwnFailure = 125;

int usage(const char* why)
{
    std::fprintf(stderr, "wm-close: %s\nusage: wm-close [--title TITLE] [--timeout SECONDS] PROGRAM [ARGUMENT...]\n", why);
    return kOwnFailure;
}

// One argument as the C runtime's parser reads it back: in quotes, with the backslashes before
// a quote (or the closing one) doubled.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    out += L'"';
    return out;
}

struct Search {
    DWORD process;
    const std::wstring* title;
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    if (search.title) {
        std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
        text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
        if (text != *search.title)
            return TRUE;
    }
    search.found = window;
    return FALSE;
}

void end(HANDLE process)
{
    TerminateProcess(process, kTimedOut);
    WaitForSingleObject(process, INFINITE);
}

} // namespace

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return usage("cannot read the command line");
    std::vector<std::wstring> args(argv + 1, argv + argc);
    LocalFree(argv);

    std::wstring title;
    bool titled = false;
    DWORD timeoutMs = 60000;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind(L"--", 0) == 0; ++i) {
        if (args[i] == L"--") {
            ++i;
            break;
        }
        if (i + 1 >= args.size())
            return usage("an option lacks its value");
        if (args[i] == L"--title") {
            title = args[++i];
            titled = true;
        } else if (args[i] == L"--timeout") {
            wchar_t* rest = nullptr;
            const unsigned long seconds = std::wcstoul(args[++i].c_str(), &rest, 10);
            if (args[i].empty() || *rest || seconds == 0 || seconds > 3600)
                return usage("--timeout takes whole seconds, 1 to 3600");
            timeoutMs = DWORD(seconds * 1000);
        } else {
            return usage("unknown option");
        }
    }
    if (i >= args.size())
        return usage("no program given");

    std::wstring commandLine;
    for (std::size_t a = i; a < args.size(); ++a)
        commandLine += (a > i ? L" " : L"") + quoted(args[a]);

    // The program writes where wm-close writes.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE stream = GetStdHandle(which);
        if (stream && stream != INVALID_HANDLE_VALUE)
            SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        std::fprintf(stderr, "wm-close: cannot start %ls (error %lu)\n", args[i].c_str(), GetLastError());
        return kOwnFailure;
    }
    CloseHandle(started.hThread);
    const HANDLE process = started.hProcess;

    // Polled: the window appears when the program has got as far as showing it.
    Search search{started.dwProcessId, titled ? &title : nullptr};
    const ULONGLONG giveUp = GetTickCount64() + timeoutMs;
    for (;;) {
        EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            break;
        if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(process, &status);
            std::fprintf(stderr, "wm-close: %ls ended with status %lu before it showed a window\n", args[i].c_str(), status);
            CloseHandle(process);
            return kOwnFailure;
        }
        if (GetTickCount64() >= giveUp) {
            std::fprintf(stderr, "wm-close: %ls showed no such window in %lu s; it is ended\n", args[i].c_str(), timeoutMs / 1000);
            end(process);
            CloseHandle(process);
            return kOwnFailure;
        }
    }

    if (!PostMessageW(search.found, WM_CLOSE, 0, 0)) {
        std::fprintf(stderr, "wm-close: cannot post WM_CLOSE (error %lu); %ls is ended\n", GetLastError(), args[i].c_str());
        end(process);
        CloseHandle(process);
        return kOwnFailure;
    }
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "wm-close: %ls did not end within %lu s of the close; it is ended\n", args[i].c_str(), timeoutMs / 1000);
        end(process);
        CloseHandle(process);
        return kTimedOut;
    }
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return int(status);
}
