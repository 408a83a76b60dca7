// desktopprobe: pickup-demo as the desktop runs it (the simulated pad with its own window, the
// real pause and the real end), for the tests that act on it from outside, through the X server,
// as a person would. What crosses to the pad goes to stdout as the trace, line by line as it
// happens; what the tests need to find the windows and time the pauses goes to stderr, in lines
// that start with "probe ":
//   probe window operator|pad ID               the X windows, once both are shown
//   probe view Penvox1|padWindowView X Y W H   each view of the pad on the root window
//   probe at cmdStart|KEY|signature X Y        root pixels to press: Begin's middle, a key's
//                                              middle on the pad window (ok, clear,
//                                              easy-off-caps, decline-counseling), the middle
//                                              of its signature box
//   probe focus WINDOW WIDGET                  Qt's active window and focus widget (objectName,
//                                              or "none"), first once both windows are shown,
//                                              then at every change
//   probe paused MS at T / probe resumed at T  each pause's start and end, T in milliseconds of
//                                              the wall clock (the tests' clock too)
#include "pad/padscreenlayout.h"
#include "pad/pixelfont.h"
#include "pad/qtgeometry.h"
#include "pad/tracetext.h"
#include "pad/tracingtarget.h"
#include "sim/padview.h"
#include "sim/padwindow.h"
#include "window/desktopplatform.h"
#include "window/padassembly.h"

#include <QApplication>
#include <QDateTime>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string_view>

namespace {

using pad::PadScreenLayout;

long long now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void note(const char* format, auto... values)
{
    std::fprintf(stderr, "probe ");
    std::fprintf(stderr, format, values...);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

void traceLine(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The real pauses and end, written into the trace as replay writes them.
class TracedPlatform : public window::DesktopPlatform {
public:
    void pause(int milliseconds) override
    {
        traceLine(pad::formatPause(milliseconds));
        note("paused %d at %lld", milliseconds, now());
        DesktopPlatform::pause(milliseconds);
        note("resumed at %lld", now());
    }
    [[noreturn]] void endProgram() override
    {
        traceLine(pad::formatEnd());
        DesktopPlatform::endProgram();
    }
};

const char* nameOf(const QWidget* widget)
{
    static QByteArray name;
    name = widget && !widget->objectName().isEmpty() ? widget->objectName().toUtf8() : QByteArray("none");
    return name.constData();
}

void noteFocus()
{
    note("focus %s %s", nameOf(QApplication::activeWindow()), nameOf(QApplication::focusWidget()));
}

void noteView(const char* name, const QWidget& view)
{
    const QPoint at = view.mapToGlobal(QPoint(0, 0));
    note("view %s %d %d %d %d", name, at.x(), at.y(), view.width(), view.height());
}

void noteAt(const char* name, QPoint root)
{
    note("at %s %d %d", name, root.x(), root.y());
}

// Where a pen touches this display pixel on the pad window, in root pixels.
QPoint onPadWindow(const sim::PadView& view, QPoint displayPixel)
{
    return view.mapToGlobal(sim::pixelCentre(view.size(), view.scaling(), displayPixel).toPoint());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    pad::substituteMissingArial();
    window::PadAssembly assembly({.choice = window::PadChoice::Simulated, .progId = {}, .clock = {},
                                  .customerWindow = true, .onFailure = window::reportFailureAndExit});
    pad::TracingTarget line(assembly.pad(), traceLine);
    TracedPlatform platform;
    assembly.assemble(line, platform);
    assembly.show();

    window::frmVelnorDemo& window = assembly.window();
    sim::PadWindow& padWindow = *assembly.padWindow();
    if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitFor([&] { return padWindow.isVisible(); })
        || !QTest::qWaitForWindowExposed(&padWindow)) {
        std::fprintf(stderr, "desktopprobe: the windows were not shown\n");
        return 1;
    }
    note("window operator %llu", static_cast<unsigned long long>(window.winId()));
    note("window pad %llu", static_cast<unsigned long long>(padWindow.winId()));
    noteView("Penvox1", *assembly.view());
    noteView("padWindowView", padWindow.view());
    const QPushButton& begin = *window.cmdStart();
    noteAt("cmdStart", begin.mapToGlobal(begin.rect().center()));
    const struct {
        const char* name;
        std::int16_t key;
    } keys[] = {
        {"easy-off-caps", PadScreenLayout::kKeyEasyOffCaps},
        {"decline-counseling", PadScreenLayout::kKeyDeclineCounseling},
        {"clear", PadScreenLayout::kKeyClear},
        {"ok", PadScreenLayout::kKeyOk},
    };
    for (const auto& key : keys)
        noteAt(key.name, onPadWindow(padWindow.view(), pad::centreOf(PadScreenLayout::kKeyRects[std::size_t(key.key)])));
    noteAt("signature", onPadWindow(padWindow.view(), pad::centreOf(PadScreenLayout::kSignatureBox)));
    noteFocus();
    QObject::connect(&app, &QApplication::focusChanged, &app, [] { noteFocus(); });
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, &app, [] { noteFocus(); });
    return app.exec();
}
