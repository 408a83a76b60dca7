// demoprobe --penvox X,Y,W,H: watches pickup-demo.exe's two windows from another process, as the
// system and an operator's tools see them, for the tests that drive the program on Wine's X11
// driver. X,Y,W,H is Penvox1's place in the operator window's client area.
// One command a line on stdin, one answer a line on stdout; notes (a close's timeline) on stderr.
//   windows MS      waits up to MS for both windows, visible, of one process:
//                   "windows pid=P operator=X,Y,W,H pad=X,Y,W,H" (client areas, screen pixels)
//   rects           "rects operator=X,Y,W,H pad=X,Y,W,H": where the windows' client areas are now
//   foreground      "foreground window=W active=W focus=W", each operator, pad, other or none: the
//                   system's foreground window, and the operator thread's active and focus windows
//   ping MS         "ping answered=0|1 ms=T hung=0|1": IsHungAppWindow of the operator window,
//                   then the time SendMessageTimeout(WM_NULL, SMTO_ABORTIFHUNG, MS) takes
//   close           posts SC_CLOSE to the operator window, as its close button does: "close posted"
//   end MS          waits up to MS for the program's end: "end ended=0|1 ms=T close=C status=S",
//                   T from the command, C from the last close (-1 without one); meanwhile every
//                   change of what the operator sees (each window shown or gone, the program
//                   answering or not) goes to stderr with its time from the close
//   frame GRAB SAVE EXPECTED [OTHER...]
//                   "frame pad=D/N,S... penvox=D/N,S...": of the N pixels of each view in GRAB (a
//                   PNG of the whole screen), the D that differ from that view drawn as the program
//                   draws it from EXPECTED (a 320 x 240 display frame, as pickup-replay writes
//                   it), and for each OTHER frame, the share S of the pixels where it and EXPECTED
//                   differ on which the grab is nearer EXPECTED ("same" where they do not differ);
//                   SAVE (unless "-") gets the part of GRAB the two windows cover
// A command that cannot be carried out answers "error WHY". End of input ends the probe.
#include "sim/deviceprofile.h"
#include "sim/padgeometry.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kOperatorTitle = L"Brenlow Velnor Demo";
constexpr const wchar_t* kPadTitle = L"Velnor signature pad (simulated)";
// Two view pixels differ when a channel is off by more than this: the smooth view blends a level
// a little otherwise where a repaint covered only part of it.
constexpr int kChannelTolerance = 24;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void answer(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void note(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::wstring titleOf(HWND window)
{
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

struct Search {
    const wchar_t* title;
    DWORD process;   // 0: any
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if ((search.process != 0 && owner != search.process) || !IsWindowVisible(window) || titleOf(window) != search.title)
        return TRUE;
    search.found = window;
    return FALSE;
}

HWND findWindow(const wchar_t* title, DWORD process)
{
    Search search{title, process};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

QRect clientRect(HWND window)
{
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin))
        return {};
    return {int(origin.x), int(origin.y), int(client.right), int(client.bottom)};
}

std::string text(const QRect& r)
{
    std::ostringstream out;
    out << r.x() << ',' << r.y() << ',' << r.width() << ',' << r.height();
    return out.str();
}

std::optional<QRect> parseRect(const std::string& value)
{
    int x = 0, y = 0, w = 0, h = 0;
    char c1 = 0, c2 = 0, c3 = 0;
    std::istringstream in(value);
    if (!(in >> x >> c1 >> y >> c2 >> w >> c3 >> h) || c1 != ',' || c2 != ',' || c3 != ',' || w <= 0 || h <= 0)
        return std::nullopt;
    return QRect(x, y, w, h);
}

QString fromLocal(const std::string& path)
{
    return QString::fromLocal8Bit(path.c_str());
}

class Probe {
public:
    explicit Probe(QRect penvox)
        : m_penvox(penvox)
    {
    }

    ~Probe()
    {
        if (m_process)
            CloseHandle(m_process);
    }

    void run()
    {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::istringstream in(line);
            std::string command;
            in >> command;
            if (command.empty())
                continue;
            answer(handle(command, in));
        }
    }

private:
    std::string handle(const std::string& command, std::istringstream& in)
    {
        if (command == "windows") {
            int timeout = 0;
            if (!(in >> timeout))
                return "error windows takes a timeout in milliseconds";
            return windows(timeout);
        }
        if (command == "foreground")
            return foreground();
        if (command == "rects")
            return m_operator ? rects() : "error no windows found yet";
        if (command == "ping" || command == "close" || command == "end") {
            if (!m_operator)
                return "error no windows found yet";
            if (command == "close")
                return close();
            int timeout = 0;
            if (!(in >> timeout))
                return "error " + command + " takes a timeout in milliseconds";
            return command == "ping" ? ping(timeout) : end(timeout);
        }
        if (command == "frame") {
            std::string grab, save;
            std::vector<std::string> displays;
            in >> grab >> save;
            for (std::string path; in >> path;)
                displays.push_back(path);
            if (displays.empty())
                return "error frame takes the grabbed screen, where to save it (or -), and the expected display frames";
            return frame(grab, save, displays);
        }
        return "error unknown command " + command;
    }

    std::string windows(int timeout)
    {
        const Clock::time_point start = Clock::now();
        for (;;) {
            HWND operatorWindow = findWindow(kOperatorTitle, 0);
            if (operatorWindow) {
                DWORD process = 0;
                const DWORD thread = GetWindowThreadProcessId(operatorWindow, &process);
                if (HWND padWindow = findWindow(kPadTitle, process)) {
                    m_operator = operatorWindow;
                    m_pad = padWindow;
                    m_thread = thread;
                    m_closed.reset();
                    if (m_process)
                        CloseHandle(m_process);
                    m_process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
                    if (!m_process)
                        return "error cannot open the program's process (error " + std::to_string(GetLastError()) + ")";
                    return "windows pid=" + std::to_string(process) + " " + rects().substr(6);
                }
            }
            if (millisecondsSince(start) > timeout)
                return "error the two windows did not appear in " + std::to_string(timeout) + " ms";
            Sleep(10);
        }
    }

    std::string rects() const
    {
        return "rects operator=" + text(clientRect(m_operator)) + " pad=" + text(clientRect(m_pad));
    }

    std::string nameOf(HWND window) const
    {
        if (!window)
            return "none";
        if (window == m_operator)
            return "operator";
        return window == m_pad ? "pad" : "other";
    }

    std::string foreground()
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!m_thread || !GetGUIThreadInfo(m_thread, &info))
            return "error no operator thread to ask";
        return "foreground window=" + nameOf(GetForegroundWindow()) + " active=" + nameOf(info.hwndActive)
               + " focus=" + nameOf(info.hwndFocus);
    }

    std::string ping(int timeout)
    {
        const bool hung = IsHungAppWindow(m_operator);
        const Clock::time_point start = Clock::now();
        DWORD_PTR result = 0;
        const bool answered = SendMessageTimeoutW(m_operator, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, UINT(timeout), &result) != 0;
        char line[96];
        std::snprintf(line, sizeof line, "ping answered=%d ms=%.1f hung=%d", answered ? 1 : 0, millisecondsSince(start),
                      hung ? 1 : 0);
        return line;
    }

    // What the operator sees of the program, sampled every few milliseconds: whether each window
    // still stands, and whether the program answers the system at all.
    struct State {
        bool operatorShown;
        bool padShown;
        bool answers;
        bool operator==(const State&) const = default;
    };

    State sample() const
    {
        const bool operatorShown = IsWindow(m_operator) && IsWindowVisible(m_operator);
        const bool padShown = IsWindow(m_pad) && IsWindowVisible(m_pad);
        HWND asked = IsWindow(m_operator) ? m_operator : m_pad;
        DWORD_PTR result = 0;
        const bool answers = IsWindow(asked) && SendMessageTimeoutW(asked, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 20, &result) != 0;
        return {operatorShown, padShown, answers};
    }

    static std::string describe(const State& s)
    {
        return std::string("operator window ") + (s.operatorShown ? "shown" : "gone") + ", pad window "
               + (s.padShown ? "shown" : "gone") + ", " + (s.answers ? "answering" : "not answering");
    }

    std::string sinceClose() const
    {
        if (!m_closed)
            return "(no close)";
        char line[40];
        std::snprintf(line, sizeof line, "close +%.1f ms:", millisecondsSince(*m_closed));
        return line;
    }

    std::string close()
    {
        if (!PostMessageW(m_operator, WM_SYSCOMMAND, SC_CLOSE, 0))
            return "error cannot post the close (error " + std::to_string(GetLastError()) + ")";
        m_closed = Clock::now();
        return "close posted";
    }

    std::string end(int timeout)
    {
        const Clock::time_point start = Clock::now();
        std::optional<State> last;
        bool done = false;
        for (;;) {
            done = WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0;
            if (done || millisecondsSince(start) > timeout)
                break;
            const State now = sample();
            if (!last || !(now == *last))
                note("demoprobe: " + sinceClose() + " " + describe(now));
            last = now;
            WaitForSingleObject(m_process, 5);
        }
        DWORD status = 0;
        if (done) {
            note("demoprobe: " + sinceClose() + " the program has ended");
            GetExitCodeProcess(m_process, &status);
        }
        char line[128];
        std::snprintf(line, sizeof line, "end ended=%d ms=%.1f close=%.1f status=%lu", done ? 1 : 0, millisecondsSince(start),
                      m_closed ? millisecondsSince(*m_closed) : -1.0, static_cast<unsigned long>(status));
        return line;
    }

    // The view as the program paints it whole into a widget of that size.
    static QImage drawn(const QImage& display, QSize size, sim::Scaling scaling)
    {
        QImage view(size, QImage::Format_RGB32);
        QPainter painter(&view);
        sim::paintDisplay(painter, QRect(QPoint(), size), QSizeF(size), scaling, display);
        painter.end();
        return view;
    }

    static int distance(QRgb a, QRgb b)
    {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    }

    // How the view in the grab compares with each screen, drawn as the program draws it: the
    // pixels that differ from the expected one, and for each other screen, the share of the
    // pixels where the two screens differ on which the grab is nearer the expected one. The
    // Windows font engine places glyphs a little otherwise than Linux's, so a grab of the right
    // screen differs from the Linux frame along the text, yet it stays on the expected screen's
    // side almost everywhere the other screen would show something else.
    static std::string compared(const QImage& screen, const QRect& place, const std::vector<QImage>& displays, sim::Scaling scaling)
    {
        if (!screen.rect().contains(place) || place.isEmpty())
            return "off-screen";
        const QImage actual = screen.copy(place).convertToFormat(QImage::Format_RGB32);
        const QImage expected = drawn(displays.front(), place.size(), scaling);
        qint64 differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                differing += distance(expected.pixel(x, y), actual.pixel(x, y)) > kChannelTolerance ? 1 : 0;
        std::string out = std::to_string(differing) + "/" + std::to_string(qint64(place.width()) * place.height());
        for (std::size_t i = 1; i < displays.size(); ++i) {
            const QImage other = drawn(displays[i], place.size(), scaling);
            qint64 apart = 0, nearer = 0;
            for (int y = 0; y < expected.height(); ++y) {
                const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                const auto* o = reinterpret_cast<const QRgb*>(other.constScanLine(y));
                const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
                for (int x = 0; x < expected.width(); ++x) {
                    if (distance(e[x], o[x]) <= kChannelTolerance)
                        continue;
                    ++apart;
                    nearer += distance(a[x], e[x]) < distance(a[x], o[x]) ? 1 : 0;
                }
            }
            char share[32];
            if (apart == 0)
                std::snprintf(share, sizeof share, ",same");
            else
                std::snprintf(share, sizeof share, ",%.3f", double(nearer) / double(apart));
            out += share;
        }
        return out;
    }

    std::string frame(const std::string& grabPath, const std::string& savePath, const std::vector<std::string>& displayPaths)
    {
        if (!m_operator)
            return "error no windows found yet";
        const QImage screen = QImage(fromLocal(grabPath)).convertToFormat(QImage::Format_RGB32);
        if (screen.isNull())
            return "error cannot read the grabbed screen " + grabPath;
        std::vector<QImage> displays;
        for (const std::string& path : displayPaths) {
            displays.emplace_back(fromLocal(path));
            if (displays.back().size() != QSize(sim::DeviceProfile::kWidth, sim::DeviceProfile::kHeight))
                return "error " + path + " is not a readable display frame";
        }
        const QRect operatorClient = clientRect(m_operator);
        const QRect padClient = clientRect(m_pad);
        const QRect penvox = m_penvox.translated(operatorClient.topLeft());
        if (savePath != "-" && !screen.copy(operatorClient.united(padClient)).save(fromLocal(savePath), "PNG"))
            return "error cannot write " + savePath;
        return "frame pad=" + compared(screen, padClient, displays, sim::Scaling::WholePixels)
               + " penvox=" + compared(screen, penvox, displays, sim::Scaling::Smooth);
    }

    QRect m_penvox;
    HWND m_operator = nullptr;
    HWND m_pad = nullptr;
    DWORD m_thread = 0;
    HANDLE m_process = nullptr;
    std::optional<Clock::time_point> m_closed;
};

} // namespace

int main(int argc, char** argv)
{
    std::optional<QRect> penvox;
    if (argc == 3 && std::string(argv[1]) == "--penvox")
        penvox = parseRect(argv[2]);
    if (!penvox) {
        std::fputs("usage: demoprobe --penvox X,Y,W,H\n", stderr);
        return 2;
    }
    Probe probe(*penvox);
    probe.run();
    return 0;
}
