// The virtual pad's native windows under Wine: the system's mouse messages as the pen at the
// display pixels the pad geometry names, one pen for both windows, a close that only hides,
// and the in-place view showing the display reduced and averaged as Penvox1 does.
#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "sim/padgeometry.h"
#include "sim/simulatedpad.h"
#include "vpad/displaywindows.h"
#include "vpad/identity.h"

#include <windows.h>
#undef DrawText

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using pad::PadControl;
using pad::PadScreenLayout;
using sim::InkPoint;
using sim::Scaling;

namespace {

// A switched-on pad that captures and draws ink over the whole display, with the OK key, a
// clock each pen sample moves 5 ms on, and the events its sink receives.
struct Device {
    // Members are built in this order and need it: the pad takes the picture table and a clock
    // reading now, and the control takes the pad. The clock and the handlers below capture this,
    // so a Device stays where it was made.
    pad::PictureTable pictures;
    std::int64_t now = 0;
    sim::SimulatedPad pad{pictures, [this] { return now; }};
    PadControl control{pad};
    std::vector<int> events;
    // Moves the clock instead of waiting, so ink times are exact: four samples of a first stroke
    // are expected at 0, 5, 10 and 15, counted from the first sample.
    vpad::BeforePenSample beforeSample = [this] { now += 5; };

    Device()
    {
        control.bindEvents([this] { events.push_back(pad::kKeyTouchedEvent); },
                           [this] { events.push_back(pad::kPenUpEvent); });
        control.SetSignatureWindow(PadScreenLayout::kSignatureWindowFlag, PadScreenLayout::kWholeDisplay);
        control.SetSignatureBox(PadScreenLayout::kWholeDisplay);
        control.AddKeyRegion(PadScreenLayout::kKeyOk, 1, PadScreenLayout::kKeyRects[PadScreenLayout::kKeyOk]);
        control.PadActive(1);
    }

    // Drops pressure and time, for tests that care only where the ink fell.
    std::vector<QPoint> inkPixels() const
    {
        std::vector<QPoint> out;
        for (const InkPoint& p : pad.ink().points)
            out.emplace_back(p.x, p.y);
        return out;
    }
};

// The host's window, a plain top-level window of the system's own class.
struct HostWindow {
    // STATIC is registered by the system, so the test needs no window class or procedure of its
    // own. WS_CLIPCHILDREN keeps the host's painting out of an in-place view lying inside it.
    HWND window = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400,
                                  300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HostWindow() { EXPECT_NE(window, nullptr); }
    // Windows takes owned and child windows down with this one, so tests declare the host before
    // the pad's windows, which then go first.
    ~HostWindow() { DestroyWindow(window); }
};

QSize clientSize(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return {int(client.right), int(client.bottom)};
}

// The system's mouse message at a view point, in whole client pixels as the system sends them.
void mouse(HWND window, UINT message, QPointF at)
{
    const int x = int(at.x());
    const int y = int(at.y());
    // SendMessageW returns only after the window procedure has run, so the ink and events can be
    // checked on the next line. The button flag is absent on the up message because the button is
    // no longer held by then.
    SendMessageW(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

// Speaks in display pixels and turns each into the client point at that pixel's centre. The client
// size is read on each call, so a Pen stays right after a resize; scaling must be the one the
// window itself paints with.
struct Pen {
    HWND window;
    Scaling scaling;

    QPointF at(QPoint pixel) const { return sim::pixelCentre(clientSize(window), scaling, pixel); }
    void down(QPoint pixel) const { mouse(window, WM_LBUTTONDOWN, at(pixel)); }
    void move(QPoint pixel) const { mouse(window, WM_MOUSEMOVE, at(pixel)); }
    void up(QPoint pixel) const { mouse(window, WM_LBUTTONUP, at(pixel)); }
};

// SetWindowPos takes the outer size, so the wanted client size is first grown by the frame and
// caption of the window's own styles. The window may still refuse it: {100, 100} ends as 320 by
// 240 on a pad window.
void resizeClient(HWND window, QSize size)
{
    RECT frame{0, 0, size.width(), size.height()};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(window, GWL_STYLE)), FALSE, DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// What a window's client area shows, as it paints it for the system's PrintWindow.
QImage printed(HWND window)
{
    const QSize size = clientSize(window);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.width();
    // A negative height makes the rows run from the top down, as QImage reads them; a positive one
    // would give the picture upside down.
    info.bmiHeader.biHeight = -size.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_TRUE(PrintWindow(window, dc, PW_CLIENTONLY));
    // GDI may batch its drawing, so it is flushed before the bits are read directly.
    GdiFlush();
    // The QImage only wraps the bitmap's memory, which DeleteObject frees, so a deep copy leaves
    // the function.
    const QImage out = QImage(static_cast<const uchar*>(bits), size.width(), size.height(), QImage::Format_RGB32).copy();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

// The expected picture comes from sim::paintDisplay, so the tests compare a window with the
// geometry and not with a stored image. The new QImage has undefined pixels: a match needs the
// bars painted as well as the display.
QImage paintedAsTheGeometrySays(QSize size, Scaling scaling, const QImage& display)
{
    QImage out(size, QImage::Format_RGB32);
    {
        QPainter painter(&out);
        sim::paintDisplay(painter, QRect(QPoint(), size), size, scaling, display);
    }
    return out;
}

TEST(PadWindow, TheMouseDrawsInkAtTheDisplayPixelsItPointsAtAndTouchesAKey)
{
    const struct {
        const char* name;
        QSize client;
        int scale;
    } rows[] = {
        {"one to one, odd bars", {351, 251}, 1},
        {"doubled, bars left and right", {700, 500}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Device d;
        HostWindow host;
        vpad::PadWindow window(d.pad, d.beforeSample, host.window);
        window.show();
        resizeClient(window.handle(), row.client);
        ASSERT_EQ(clientSize(window.handle()), row.client);
        ASSERT_EQ(sim::displayScale(row.client, Scaling::WholePixels), row.scale);
        const Pen pen{window.handle(), Scaling::WholePixels};

        pen.down({1, 1});
        pen.move({319, 1});
        pen.move({319, 239});
        pen.up({160, 120});
        EXPECT_EQ(d.pad.ink().points, (std::vector<InkPoint>{{1, 1, 1000, 0}, {319, 1, 1000, 5}, {319, 239, 1000, 10},
                                                             {160, 120, 1000, 15}}))
            << "each sample at its pixel, full pressure, the clock stepped before each";
        EXPECT_FALSE(d.pad.penIsDown());
        EXPECT_EQ(d.events, (std::vector<int>{pad::kPenUpEvent}));

        // The window shows the stroke's pixels crisp, as the display has them.
        const QImage shown = printed(window.handle());
        EXPECT_EQ(shown, paintedAsTheGeometrySays(row.client, Scaling::WholePixels, d.pad.display()));
        const QPointF corner = sim::pixelCentre(row.client, Scaling::WholePixels, {319, 239});
        EXPECT_EQ(shown.pixel(int(corner.x()), int(corner.y())) & 0xffffff, 0u) << "the last pixel black";

        const QPoint ok(260, 165);
        d.events.clear();
        pen.down(ok);
        pen.up(ok);
        EXPECT_EQ(d.events, (std::vector<int>{pad::kKeyTouchedEvent, pad::kPenUpEvent}));
        EXPECT_EQ(d.control.QueryKeyRegion(PadScreenLayout::kKeyOk), 1);
    }
}

TEST(PadWindow, APressOnTheBezelIsNoPenAndADragPastTheEdgeStaysOnIt)
{
    Device d;
    vpad::PadWindow window(d.pad, d.beforeSample, nullptr);
    window.show();
    resizeClient(window.handle(), {700, 480});   // the display at x 30 .. 669
    // The press at x 10 lies left of the display, so the later move onto the display starts
    // nothing.
    mouse(window.handle(), WM_LBUTTONDOWN, {10, 100});
    mouse(window.handle(), WM_MOUSEMOVE, {300, 100});
    mouse(window.handle(), WM_LBUTTONUP, {300, 100});
    EXPECT_EQ(d.pad.inkPointCount(), 0);

    // At scale 2 the press is display pixel (650 - 30) / 2 = 310, 100 / 2 = 50. The move would be
    // 330 and is held at 319.
    mouse(window.handle(), WM_LBUTTONDOWN, {650, 100});
    mouse(window.handle(), WM_MOUSEMOVE, {690, 100});
    // The coordinates travel as signed 16-bit halves. Read as unsigned, -20 would be 65516 and end
    // at the right edge instead of at 0.
    SendMessageW(window.handle(), WM_LBUTTONUP, 0, MAKELPARAM(-20, 600));   // left of and below the window
    EXPECT_EQ(d.inkPixels(), (std::vector<QPoint>{{310, 50}, {319, 50}, {0, 239}}));
    EXPECT_FALSE(d.pad.penIsDown());
}

TEST(PadWindow, APenHeldInOneWindowIgnoresTheOther)
{
    Device d;
    HostWindow host;
    vpad::PadWindow window(d.pad, d.beforeSample, host.window);
    window.show();
    resizeClient(window.handle(), {640, 480});
    const RECT reduced{0, 0, 273, 161};
    vpad::InPlaceView view(d.pad, d.beforeSample, host.window, reduced);
    const Pen padPen{window.handle(), Scaling::WholePixels};
    const Pen viewPen{view.handle(), Scaling::Smooth};

    padPen.down({10, 10});
    viewPen.down({200, 200});
    viewPen.move({210, 200});
    viewPen.up({210, 200});
    EXPECT_TRUE(d.pad.penIsDown()) << "the other window's up does not lift this pen";
    padPen.move({20, 10});
    padPen.up({30, 10});

    // And the other way round: the in-place view's reduced pixels.
    const QPointF inView(136, 80);
    // Several display pixels can share one pixel of the reduced view, so the expected pixel is
    // worked out from the view point and not the other way.
    const QPoint underIt = *sim::displayPixelAt(clientSize(view.handle()), Scaling::Smooth, inView);
    mouse(view.handle(), WM_LBUTTONDOWN, inView);
    padPen.down({300, 230});
    padPen.up({300, 230});
    mouse(view.handle(), WM_LBUTTONUP, inView);

    // The second stroke goes down and up on one pixel and adds one point, not two.
    EXPECT_EQ(d.inkPixels(), (std::vector<QPoint>{{10, 10}, {20, 10}, {30, 10}, underIt}));
    EXPECT_EQ(d.pad.ink().strokeCount(), 2u);
    EXPECT_FALSE(d.pad.penIsDown());
}

TEST(PadWindow, ClosingOnlyHidesItAndLiftsAHeldPen)
{
    Device d;
    vpad::PadWindow window(d.pad, d.beforeSample, nullptr);
    EXPECT_FALSE(window.visible()) << "made hidden";
    window.show();
    EXPECT_TRUE(window.visible());
    wchar_t title[64] = {};
    GetWindowTextW(window.handle(), title, 64);
    EXPECT_EQ(std::wstring(title), vpad::PadWindow::kTitle);
    // Opened at a whole scale of the display.
    const QSize opened = clientSize(window.handle());
    EXPECT_EQ(opened.width() % 320, 0);
    EXPECT_EQ(opened / (opened.width() / 320), QSize(320, 240));

    const Pen pen{window.handle(), Scaling::WholePixels};
    pen.down({50, 50});
    SendMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window.handle()));
    EXPECT_FALSE(window.visible());
    EXPECT_FALSE(d.pad.penIsDown());
    EXPECT_EQ(d.events, (std::vector<int>{pad::kPenUpEvent}));

    window.show();
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(clientSize(window.handle()), opened) << "where it was";
}

// A view that goes while its pen is down (the host deactivates the control, closes it, takes
// its site away, or the pad's window goes with the control) lifts that pen first: the stroke
// gets its pen-up where the pen last was, and the next press in the other view starts a stroke
// of its own.
TEST(DisplayWindows, AViewGoingWhileItsPenIsDownLiftsThePen)
{
    for (const bool padWindowGoes : {false, true}) {
        SCOPED_TRACE(padWindowGoes ? "the pad's window goes" : "the in-place view goes");
        Device d;
        HostWindow host;
        auto window = std::make_unique<vpad::PadWindow>(d.pad, d.beforeSample, host.window);
        window->show();
        resizeClient(window->handle(), {640, 480});
        auto view = std::make_unique<vpad::InPlaceView>(d.pad, d.beforeSample, host.window, RECT{0, 0, 320, 240});
        const Pen padPen{window->handle(), Scaling::WholePixels};
        const Pen viewPen{view->handle(), Scaling::Smooth};
        const Pen& going = padWindowGoes ? padPen : viewPen;
        const Pen& staying = padWindowGoes ? viewPen : padPen;

        going.down({20, 20});
        going.move({40, 40});
        if (padWindowGoes)
            window.reset();
        else
            view.reset();
        EXPECT_FALSE(d.pad.penIsDown()) << "the device's pen came up with the view";
        EXPECT_EQ(d.events, (std::vector<int>{pad::kPenUpEvent})) << "so the stroke's pen-up handler runs";
        EXPECT_EQ(d.pad.ink().points, (std::vector<InkPoint>{{20, 20, 1000, 0}, {40, 40, 1000, 5}}))
            << "the pen-up at the last point adds none";

        staying.down({200, 100});
        staying.up({210, 100});
        EXPECT_EQ(d.pad.ink().strokeCount(), 2u) << "the other view's press starts a stroke of its own";
        EXPECT_EQ(d.events, (std::vector<int>{pad::kPenUpEvent, pad::kPenUpEvent}));
        EXPECT_FALSE(d.pad.penIsDown());
    }
}

TEST(PadWindow, OpensBesideItsOwnerWithoutCoveringItAtAWholeScale)
{
    Device d;
    HostWindow host;
    SetWindowPos(host.window, nullptr, 40, 30, 400, 300, SWP_NOZORDER);
    vpad::PadWindow window(d.pad, d.beforeSample, host.window);
    window.show();
    const QSize client = clientSize(window.handle());
    ASSERT_GT(client.width(), 0);
    EXPECT_EQ(client, QSize(320, 240) * (client.width() / 320)) << "a whole scale";
    RECT taken{};
    RECT placed{};
    GetWindowRect(host.window, &taken);
    GetWindowRect(window.handle(), &placed);
    // With a second monitor the pad goes there, and the placing beside the owner below does not
    // apply.
    if (GetSystemMetrics(SM_CMONITORS) > 1) {
        EXPECT_NE(MonitorFromWindow(window.handle(), MONITOR_DEFAULTTONULL), MonitorFromWindow(host.window, MONITOR_DEFAULTTONULL));
        return;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(host.window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT free = monitor.rcWork;
    // Right of the owner, the top edges level, all of it on the screen.
    EXPECT_EQ(placed.left, taken.right + 16);
    EXPECT_EQ(placed.top, taken.top);
    EXPECT_LE(placed.right, free.right);
    EXPECT_LE(placed.bottom, free.bottom);
    // At the largest whole scale that still leaves the owner uncovered.
    const int scale = client.width() / 320;
    // openingScale is what the whole work area would allow. A smaller scale is right only when one
    // step more, 320 pixels wider, would pass the right edge.
    if (scale < sim::openingScale(QSize(free.right - free.left, free.bottom - free.top))) {
        EXPECT_GT(placed.right + 320, free.right) << "the next scale would not fit";
    }
    // Never smaller than the display at one pixel a pixel.
    resizeClient(window.handle(), {100, 100});
    EXPECT_EQ(clientSize(window.handle()), QSize(320, 240));
}

TEST(InPlaceView, ShowsTheDisplayReducedAndAveragedAndRepaintsEachChangeAtOnce)
{
    Device d;
    HostWindow host;
    const QSize penvox(273, 161);
    vpad::InPlaceView view(d.pad, d.beforeSample, host.window, RECT{10, 20, 10 + penvox.width(), 20 + penvox.height()});
    EXPECT_EQ(clientSize(view.handle()), penvox);
    RECT placed{};
    GetWindowRect(view.handle(), &placed);
    // Turns the screen rectangle into the host's client coordinates; a RECT counts as two points.
    MapWindowPoints(nullptr, host.window, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 20);

    d.control.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, 12, 30, "Please sign below");
    EXPECT_FALSE(GetUpdateRect(view.handle(), nullptr, FALSE)) << "painted inside the device's call";

    const QImage shown = printed(view.handle());
    EXPECT_EQ(shown, paintedAsTheGeometrySays(penvox, Scaling::Smooth, d.pad.display()));
    int greys = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const int grey = qGray(shown.pixel(x, y));
            greys += grey > 0x50 && grey < 0xe0 && grey != qGray(0x3a3c40);
        }
    EXPECT_GT(greys, 20) << "the text's pixels averaged";

    // Drawn by a host into its own device context, it shows the same.
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, penvox.width(), -penvox.height(), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    vpad::drawDisplay(dc, RECT{0, 0, penvox.width(), penvox.height()}, d.pad);
    GdiFlush();
    // Compared before the bitmap goes, since this QImage has no copy of the bits.
    EXPECT_EQ(QImage(static_cast<const uchar*>(bits), penvox.width(), penvox.height(), QImage::Format_RGB32), shown);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);

    view.move(RECT{0, 0, 640, 480});
    EXPECT_EQ(clientSize(view.handle()), QSize(640, 480));
    EXPECT_EQ(printed(view.handle()), paintedAsTheGeometrySays({640, 480}, Scaling::Smooth, d.pad.display()));
}

TEST(DisplayWindows, MadeAndGoneAgainInOneProcess)
{
    // Each window class lives as long as a window of it: made, gone, and made again.
    Device d;
    HostWindow host;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            vpad::PadWindow window(d.pad, d.beforeSample, host.window);
            vpad::InPlaceView view(d.pad, d.beforeSample, host.window, RECT{0, 0, 100, 80});
            EXPECT_EQ(FindWindowW(vpad::kPadWindowClass.data(), nullptr), window.handle());
        }
        WNDCLASSEXW info{};
        info.cbSize = sizeof info;
        // GetClassInfoExW fails once a class is unregistered, which Windows allows only after its
        // last window is gone.
        EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), vpad::kPadWindowClass.data(), &info));
        EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), vpad::kInPlaceWindowClass.data(), &info));
    }
    d.control.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kWholeDisplay);   // no window left to tell
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing needs no device, so it ends before Qt starts.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // The device needs Qt's application object; its windows are the system's own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plug-in in this constructor, so the variable has to be set before it.
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
