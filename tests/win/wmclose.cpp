// wm-close [--title TITLE] [--timeout SECONDS] [--click X,Y | --close | --cancel-session | --end-session]...
//          PROGRAM [ARGUMENT...]
// Starts PROGRAM with the arguments, waits until it shows a visible top-level window that no
// other window owns (one with this title, when given), and acts on that window as an operator
// would, in the order given: --click X,Y posts a left button press and release at that point of
// its client area, in pixels, to the window under the point; --close posts WM_CLOSE as a click on
// its close button would. Without any action it closes. The session messages come as the system
// sends them when the user logs off, each waited for: --cancel-session sends WM_QUERYENDSESSION
// and then WM_ENDSESSION with its flag false, as when another program cancels; --end-session
// sends WM_QUERYENDSESSION and, when the program agrees, WM_ENDSESSION with its flag true, and
// once that is answered ends the program as the system does (status 0, unless it ended itself
// before); actions after it are not taken. Then it waits for the program to end;
// meanwhile every other visible top-level window the program shows (with the title, when given:
// the message box of a failure) is closed too, once, and named on stderr. The program shares
// wm-close's standard streams; "--" ends wm-close's options.
// Exit status: the program's own; 124 when it did not end in time after the actions (it is
// ended then); 125 when wm-close could not do its part: a usage error, a program that cannot be
// started, no such window in time (the program is ended), a click outside the client area, or a
// program that ended before it showed its window. Each wait lasts at most the timeout (60 s
// unless given).
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kTimedOut = 124;
constexpr int kOwnFailure = 125;

int usage(const char* why)
{
    std::fprintf(stderr,
                 "wm-close: %s\nusage: wm-close [--title TITLE] [--timeout SECONDS] [--click X,Y | --close | --cancel-session | "
                 "--end-session]... PROGRAM [ARGUMENT...]\n",
                 why);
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

std::wstring titleOf(HWND window)
{
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

// The program's window: visible, top-level, owned by no other, with the title when one is given.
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
    if (search.title && titleOf(window) != *search.title)
        return TRUE;
    search.found = window;
    return FALSE;
}

// The program's other visible top-level windows, owned or not (a message box may be owned by
// the window it stands over), not closed yet.
struct Others {
    DWORD process;
    const std::wstring* title;
    HWND main;
    std::vector<HWND>* closed;
    std::vector<HWND> found;
};

BOOL CALLBACK visitOther(HWND window, LPARAM data)
{
    auto& others = *reinterpret_cast<Others*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != others.process || window == others.main || !IsWindowVisible(window)
        || std::find(others.closed->begin(), others.closed->end(), window) != others.closed->end())
        return TRUE;
    if (others.title && titleOf(window) != *others.title)
        return TRUE;
    others.found.push_back(window);
    return TRUE;
}

enum class Session { None, Cancelled, Ends };

struct Action {
    bool click;
    POINT at;   // client pixels, for a click
    Session session = Session::None;
};

// A whole number of pixels, 0 to 32767 (what a mouse message's lParam carries).
std::optional<LONG> coordinate(const std::wstring& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return std::nullopt;
    const unsigned long value = std::wcstoul(text.c_str(), nullptr, 10);
    return value <= 32767 ? std::optional<LONG>(LONG(value)) : std::nullopt;
}

std::optional<POINT> point(const std::wstring& text)
{
    const std::size_t comma = text.find(L',');
    if (comma == std::wstring::npos)
        return std::nullopt;
    const std::optional<LONG> x = coordinate(text.substr(0, comma));
    const std::optional<LONG> y = coordinate(text.substr(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return POINT{*x, *y};
}

// A press and release at a point of the window's client area, posted to the deepest visible
// child window under it, in that window's client pixels, as the system sends a click.
bool click(HWND window, POINT at)
{
    RECT client{};
    if (!GetClientRect(window, &client) || at.x >= client.right || at.y >= client.bottom) {
        std::fprintf(stderr, "wm-close: the point %ld,%ld lies outside the window's client area of %ld x %ld pixels\n", at.x, at.y,
                     client.right, client.bottom);
        return false;
    }
    HWND target = window;
    for (;;) {
        const HWND child = ChildWindowFromPointEx(target, at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!child || child == target)
            break;
        MapWindowPoints(target, child, &at, 1);
        target = child;
    }
    const LPARAM where = MAKELPARAM(at.x, at.y);
    if (!PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, where) || !PostMessageW(target, WM_LBUTTONUP, 0, where)) {
        std::fprintf(stderr, "wm-close: cannot post the click (error %lu)\n", GetLastError());
        return false;
    }
    return true;
}

// The session messages, sent and waited for as the system sends them at a log-off; false when
// one could not be delivered. agreed: whether the program let the session end.
bool sendSession(HWND window, Session session, DWORD timeoutMs, bool& agreed)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, timeoutMs, &answer)) {
        std::fprintf(stderr, "wm-close: WM_QUERYENDSESSION was not answered (error %lu)\n", GetLastError());
        return false;
    }
    agreed = answer != 0 && session == Session::Ends;
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(window, WM_ENDSESSION, agreed ? TRUE : FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, timeoutMs, &ignored)) {
        std::fprintf(stderr, "wm-close: WM_ENDSESSION was not answered (error %lu)\n", GetLastError());
        return false;
    }
    return true;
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
    std::vector<Action> actions;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind(L"--", 0) == 0; ++i) {
        if (args[i] == L"--") {
            ++i;
            break;
        }
        if (args[i] == L"--close") {
            actions.push_back({false, {}});
            continue;
        }
        if (args[i] == L"--cancel-session" || args[i] == L"--end-session") {
            actions.push_back({false, {}, args[i] == L"--end-session" ? Session::Ends : Session::Cancelled});
            continue;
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
        } else if (args[i] == L"--click") {
            const std::optional<POINT> at = point(args[++i]);
            if (!at)
                return usage("--click takes a point X,Y of the window's client area in whole pixels");
            actions.push_back({true, *at});
        } else {
            return usage("unknown option");
        }
    }
    if (i >= args.size())
        return usage("no program given");
    if (actions.empty())
        actions.push_back({false, {}});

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
    ULONGLONG giveUp = GetTickCount64() + timeoutMs;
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

    for (const Action& action : actions) {
        bool done = false;
        if (action.session != Session::None) {
            bool agreed = false;
            done = sendSession(search.found, action.session, timeoutMs, agreed);
            // The system ends a program whose session has ended once it has answered.
            if (done && agreed) {
                if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
                    TerminateProcess(process, 0);
                WaitForSingleObject(process, INFINITE);
                break;
            }
        } else if (action.click) {
            done = click(search.found, action.at);
        } else {
            done = PostMessageW(search.found, WM_CLOSE, 0, 0);
            if (!done)
                std::fprintf(stderr, "wm-close: cannot post WM_CLOSE (error %lu)\n", GetLastError());
        }
        if (!done) {
            std::fprintf(stderr, "wm-close: %ls is ended\n", args[i].c_str());
            end(process);
            CloseHandle(process);
            return kOwnFailure;
        }
    }

    // A failing program waits in its message box until someone closes it.
    std::vector<HWND> closed;
    giveUp = GetTickCount64() + timeoutMs;
    while (WaitForSingleObject(process, 50) != WAIT_OBJECT_0) {
        if (GetTickCount64() >= giveUp) {
            std::fprintf(stderr, "wm-close: %ls did not end within %lu s of wm-close's last action; it is ended\n", args[i].c_str(),
                         timeoutMs / 1000);
            end(process);
            CloseHandle(process);
            return kTimedOut;
        }
        Others others{started.dwProcessId, titled ? &title : nullptr, search.found, &closed, {}};
        EnumWindows(visitOther, reinterpret_cast<LPARAM>(&others));
        for (HWND other : others.found) {
            if (PostMessageW(other, WM_CLOSE, 0, 0))
                std::fprintf(stderr, "wm-close: closed another window the program showed, \"%ls\"\n", titleOf(other).c_str());
            closed.push_back(other);
        }
    }
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return int(status);
}
