#include "vpad/displaywindows.h"

#include "files/systemerror.h"
#include "sim/deviceprofile.h"
#include "sim/simulatedpad.h"
#include "vpad/identity.h"
#include "win/windowclass.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace vpad {

namespace {

constexpr QSize kDisplaySize(sim::DeviceProfile::kWidth, sim::DeviceProfile::kHeight);
constexpr int kGap = 16;   // between the owner's window and the pad's, in pixels
constexpr DWORD kPadWindowStyle = WS_OVERLAPPEDWINDOW;
// The customer's window never takes the host's keyboard, not even when the pen touches it; it
// keeps its button on the taskbar all the same.
constexpr DWORD kPadWindowExStyle = WS_EX_NOACTIVATE | WS_EX_APPWINDOW;
// A view drawn for a host (IViewObject::Draw) may be asked for a rectangle of any size, in a
// metafile's units too: beyond this it is drawn at this size and stretched.
constexpr int kMaxDrawnSide = 4096;
// Both windows' class: no CS_DBLCLKS, as two quick taps are two pen downs.
constexpr UINT kViewClassStyle = CS_HREDRAW | CS_VREDRAW;

[[noreturn]] void failWith(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + files::describeSystemError(GetLastError()));
}

QSize clientSize(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return {int(client.right - client.left), int(client.bottom - client.top)};
}

QPointF pointOf(LPARAM lParam)
{
    // Signed: while the pen is captured the mouse goes past the client area's edges.
    return {double(short(LOWORD(lParam))), double(short(HIWORD(lParam)))};
}

QPoint floorOf(QPointF at)
{
    return {int(std::floor(at.x())), int(std::floor(at.y()))};
}

struct MonitorSearch {
    HMONITOR home;
    HMONITOR other = nullptr;
};

BOOL CALLBACK findOtherMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto* search = reinterpret_cast<MonitorSearch*>(data);
    if (monitor == search->home)
        return TRUE;
    search->other = monitor;
    return FALSE;
}

BITMAPINFO topDownInfo(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;   // QImage::Format_RGB32 is a 32-bit DIB's layout, blue first
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// What both windows are: a view of the device in a native window, and a pen. The holder of the
// device's pen is this object.
struct ViewCore {
    sim::SimulatedPad& pad;
    BeforePenSample beforeSample;
    sim::Scaling scaling;
    HWND window = nullptr;
    int observer = -1;
    QPoint lastPen;     // where the held pen was last, in display pixels
    QImage canvas;      // the client area as last painted, reused while its size holds

    ViewCore(sim::SimulatedPad& device, BeforePenSample before, sim::Scaling scale)
        : pad(device), beforeSample(std::move(before)), scaling(scale)
    {
    }

    void watchDisplay()
    {
        observer = pad.addDisplayObserver([this](const QRect& changed) { repaint(changed); });
    }

    // Before the view goes: a pen it holds comes up where it last was, or the device would stay
    // pen-down and the other view's next press continue this stroke, which would never end.
    void unwatch()
    {
        penUp(std::nullopt);
        if (observer >= 0)
            pad.removeDisplayObserver(observer);
    }

    // At once, inside the device's call: a host's blocking pause still shows the pad's screen.
    void repaint(const QRect& changed)
    {
        if (!window)
            return;   // not made yet
        const QRect dirty = sim::viewRectOf(clientSize(window), scaling, changed);
        if (dirty.isEmpty())
            return;
        const RECT area{dirty.left(), dirty.top(), dirty.right() + 1, dirty.bottom() + 1};
        RedrawWindow(window, &area, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }

    void paint(HDC dc, const RECT& asked)
    {
        const QSize size = clientSize(window);
        const QRect dirty = QRect(QPoint(asked.left, asked.top), QPoint(asked.right - 1, asked.bottom - 1))
                                .intersected(QRect(QPoint(), size));
        if (dirty.isEmpty())
            return;
        if (canvas.size() != size)
            canvas = QImage(size, QImage::Format_RGB32);
        if (canvas.isNull())
            return;   // no memory for it: the next change tries again
        {
            QPainter painter(&canvas);
            sim::paintDisplay(painter, dirty, size, scaling, pad.display());
        }
        // Only the dirty rows, from a top-down DIB whose first row is the dirty rectangle's.
        const BITMAPINFO info = topDownInfo(size.width(), dirty.height());
        SetDIBitsToDevice(dc, dirty.left(), dirty.top(), DWORD(dirty.width()), DWORD(dirty.height()), dirty.left(), 0, 0,
                          UINT(dirty.height()), canvas.constScanLine(dirty.top()), &info, DIB_RGB_COLORS);
    }

    void sample(void (sim::SimulatedPad::*phase)(QPoint, double), QPoint at)
    {
        if (beforeSample)
            beforeSample();
        (pad.*phase)(at, 1.0);
    }

    void penDown(QPointF at)
    {
        // Only on the shown display, and only while no other view holds the device's pen.
        const std::optional<QPoint> pixel = sim::displayPixelAt(clientSize(window), scaling, at);
        if (!pixel || pad.penHeldBy(this) || !pad.claimPen(this))
            return;
        SetCapture(window);
        lastPen = *pixel;
        sample(&sim::SimulatedPad::penDown, *pixel);
    }

    void penMove(QPointF at)
    {
        if (!pad.penHeldBy(this))
            return;
        // Once down, the pen follows past the display's edge; the device clamps it there.
        const std::optional<QPointF> position = sim::displayPosition(clientSize(window), scaling, at);
        if (!position)
            return;
        lastPen = floorOf(*position);
        sample(&sim::SimulatedPad::penMove, lastPen);
    }

    // The last thing a pen message does: the up's event handlers may destroy this window.
    void penUp(std::optional<QPointF> at)
    {
        if (!pad.penHeldBy(this))
            return;
        if (at) {
            if (const std::optional<QPointF> position = sim::displayPosition(clientSize(window), scaling, *at))
                lastPen = floorOf(*position);
        }
        const QPoint pixel = lastPen;
        pad.releasePen(this);
        if (GetCapture() == window)
            ReleaseCapture();   // its WM_CAPTURECHANGED finds the pen free: no second up
        sample(&sim::SimulatedPad::penUp, pixel);
    }

    // The messages both windows answer alike; false for the others.
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        result = 0;
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(window, &ps)) {
                paint(dc, ps.rcPaint);
                EndPaint(window, &ps);
            }
            return true;
        }
        case WM_PRINTCLIENT: {
            RECT all{};
            GetClientRect(window, &all);
            paint(reinterpret_cast<HDC>(wParam), all);
            return true;
        }
        case WM_ERASEBKGND:
            result = 1;   // every pixel is painted, the bezel included
            return true;
        case WM_LBUTTONDOWN:
            penDown(pointOf(lParam));
            return true;
        case WM_MOUSEMOVE:
            penMove(pointOf(lParam));
            return true;
        case WM_LBUTTONUP:
            penUp(pointOf(lParam));
            return true;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the pen comes up where it last was.
            penUp(std::nullopt);
            return true;
        default:
            return false;
        }
    }
};

template <typename State>
LRESULT dispatchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* state = static_cast<State*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        state->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    }
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!state)
        return DefWindowProcW(window, message, wParam, lParam);
    // Nothing thrown may cross a window procedure; what fails here is left undone (a pen
    // sample, a paint) and the window goes on.
    try {
        LRESULT result = 0;
        if (state->handle(message, wParam, lParam, result))
            return result;
    } catch (const std::exception& e) {
        OutputDebugStringA((std::string("PickupDemo.SimulatedPad: ") + e.what() + "\n").c_str());
        return 0;
    } catch (...) {
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

struct PadWindow::State : ViewCore {
    bool placed = false;
    HWND owner;

    State(sim::SimulatedPad& device, BeforePenSample before, HWND ownerWindow)
        : ViewCore(device, std::move(before), sim::Scaling::WholePixels), owner(ownerWindow)
    {
    }

    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        switch (message) {
        case WM_CLOSE:
            // The pad cannot be unplugged by a click: closing only hides it. A held pen comes
            // up last, as its event handlers may destroy this window.
            ShowWindow(window, SW_HIDE);
            penUp(std::nullopt);
            result = 0;
            return true;
        case WM_GETMINMAXINFO: {
            // Never smaller than the display at one pixel a pixel.
            const SIZE smallest = frameFor(1);
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{smallest.cx, smallest.cy};
            return true;
        }
        case WM_MOUSEACTIVATE:
            // The customer's pen never takes the operator's keyboard; the frame still moves it.
            if (LOWORD(lParam) == HTCLIENT) {
                result = MA_NOACTIVATE;
                return true;
            }
            return false;
        default:
            return ViewCore::handle(message, wParam, lParam, result);
        }
    }

    SIZE frameFor(int scale) const
    {
        RECT frame{0, 0, kDisplaySize.width() * scale, kDisplaySize.height() * scale};
        AdjustWindowRectEx(&frame, kPadWindowStyle, FALSE, kPadWindowExStyle);
        return {frame.right - frame.left, frame.bottom - frame.top};
    }

    void resizeTo(int scale, UINT flags, int x = 0, int y = 0)
    {
        const SIZE frame = frameFor(scale);
        SetWindowPos(window, nullptr, x, y, frame.cx, frame.cy, flags | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // As a customer-facing display: on another monitor than the owner's when there is one
    // (centred there), else beside the owner's window without covering it where there is room
    // (at a smaller whole scale if need be), else where the system put it.
    void place()
    {
        const HWND ownerFrame = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
        HMONITOR home = ownerFrame ? MonitorFromWindow(ownerFrame, MONITOR_DEFAULTTONEAREST) : nullptr;
        MonitorSearch search{home};
        EnumDisplayMonitors(nullptr, nullptr, &findOtherMonitor, reinterpret_cast<LPARAM>(&search));

        const auto workArea = [](HMONITOR monitor) {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            GetMonitorInfoW(monitor, &info);
            return info.rcWork;
        };
        const auto scaleFor = [](const RECT& free) {
            return sim::openingScale(QSize(free.right - free.left, free.bottom - free.top));
        };

        if (search.other) {
            const RECT free = workArea(search.other);
            const int scale = scaleFor(free);
            const SIZE frame = frameFor(scale);
            resizeTo(scale, 0, (free.left + free.right - frame.cx) / 2, (free.top + free.bottom - frame.cy) / 2);
            return;
        }
        if (!home)
            return;
        const RECT free = workArea(home);
        RECT taken{};
        GetWindowRect(ownerFrame, &taken);
        for (int scale = scaleFor(free); scale >= 1; --scale) {
            const SIZE frame = frameFor(scale);
            const LONG top = std::clamp(taken.top, free.top, std::max(free.top, free.bottom - frame.cy));
            if (taken.right + kGap + frame.cx <= free.right) {
                resizeTo(scale, 0, taken.right + kGap, top);
                return;
            }
            if (taken.left - kGap - frame.cx >= free.left) {
                resizeTo(scale, 0, taken.left - kGap - frame.cx, top);
                return;
            }
        }
        resizeTo(scaleFor(free), SWP_NOMOVE);
    }
};

struct InPlaceView::State : ViewCore {
    State(sim::SimulatedPad& device, BeforePenSample before) : ViewCore(device, std::move(before), sim::Scaling::Smooth) {}
};

namespace {

// A window of the class for the state, watching the device; the class is registered while
// the window lives.
template <typename State>
HWND createView(win::WindowClass& windowClass, const wchar_t* title, DWORD exStyle, DWORD style, int x, int y, int width,
                int height, HWND parent, State* state)
{
    windowClass.acquire();
    try {
        state->watchDisplay();
    } catch (...) {
        windowClass.release();
        throw;
    }
    const HWND window = CreateWindowExW(exStyle, windowClass.name(), title, style, x, y, width, height, parent, nullptr,
                                        win::WindowClass::module(), static_cast<void*>(state));
    if (!window) {
        const DWORD error = GetLastError();
        state->unwatch();
        windowClass.release();
        SetLastError(error);
        failWith("cannot make the pad's window");
    }
    return window;
}

void destroyView(win::WindowClass& windowClass, HWND window, ViewCore& state)
{
    state.unwatch();
    // Its procedure forgets the state first: the destruction's messages end no pen.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    windowClass.release();
}

} // namespace

PadWindow::PadWindow(sim::SimulatedPad& pad, BeforePenSample beforeSample, HWND owner)
{
    auto state = std::make_unique<State>(pad, std::move(beforeSample), owner);
    // Not owned by the host's window: the device's window is not destroyed with it.
    const SIZE frame = state->frameFor(1);
    m_window = createView(windowClass(), kTitle, kPadWindowExStyle, kPadWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.cx,
                          frame.cy, nullptr, state.get());
    m_state = state.release();
}

PadWindow::~PadWindow()
{
    destroyView(windowClass(), m_window, *m_state);
    delete m_state;
}

LRESULT CALLBACK PadWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return dispatchMessage<State>(window, message, wParam, lParam);
}

win::WindowClass& PadWindow::windowClass()
{
    static win::WindowClass registered(kPadWindowClass.data(), {&procedure, kViewClassStyle, IDC_CROSS});
    return registered;
}

void PadWindow::show()
{
    if (!m_state->placed) {
        m_state->placed = true;
        m_state->place();
    }
    ShowWindow(m_window, SW_SHOWNOACTIVATE);
}

bool PadWindow::visible() const
{
    return IsWindowVisible(m_window);
}

InPlaceView::InPlaceView(sim::SimulatedPad& pad, BeforePenSample beforeSample, HWND parent, const RECT& rect)
{
    auto state = std::make_unique<State>(pad, std::move(beforeSample));
    m_window = createView(windowClass(), L"", 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, parent, state.get());
    m_state = state.release();
}

InPlaceView::~InPlaceView()
{
    destroyView(windowClass(), m_window, *m_state);
    delete m_state;
}

LRESULT CALLBACK InPlaceView::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return dispatchMessage<State>(window, message, wParam, lParam);
}

win::WindowClass& InPlaceView::windowClass()
{
    static win::WindowClass registered(kInPlaceWindowClass.data(), {&procedure, kViewClassStyle, IDC_CROSS});
    return registered;
}

void InPlaceView::move(const RECT& rect)
{
    MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void drawDisplay(HDC dc, const RECT& bounds, const sim::SimulatedPad& pad)
{
    const int width = std::abs(int(bounds.right - bounds.left));
    const int height = std::abs(int(bounds.bottom - bounds.top));
    if (width == 0 || height == 0)
        return;
    const QSize size(std::min(width, kMaxDrawnSide), std::min(height, kMaxDrawnSide));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return;
    {
        QPainter painter(&image);
        sim::paintDisplay(painter, QRect(QPoint(), size), size, sim::Scaling::Smooth, pad.display());
    }
    const BITMAPINFO info = topDownInfo(size.width(), size.height());
    const int left = std::min(bounds.left, bounds.right);
    const int top = std::min(bounds.top, bounds.bottom);
    StretchDIBits(dc, left, top, width, height, 0, 0, size.width(), size.height(), image.constBits(), &info, DIB_RGB_COLORS,
                  SRCCOPY);
}

} // namespace vpad
