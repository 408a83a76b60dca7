#include "window/realpad.h"

#include "sim/padgeometry.h"
#include "vpad/identity.h"
#include "win/comcontrol.h"
#include "win/comdispatchtarget.h"
#include "win/comobject.h"
#include "win/controlregistration.h"
#include "win/oleapartment.h"
#include "win/oleinplacehost.h"
#include "win/variantconversion.h"
#include "win/windowclass.h"
#include "window/picturebitmaps.h"

#include <QGuiApplication>
#include <QPointer>
#include <QByteArray>
#include <QWidget>
#include <QtDebug>

#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <cmath>
#include <optional>
#include <stdexcept>

using Microsoft::WRL::ComPtr;

namespace window {

namespace {

std::string cannotUse(const std::string& progId, const std::string& why)
{
    return "cannot use the pad control \"" + progId + "\": " + why;
}

// Penvox1: a native widget, so that it has a window of its own for the control's site to live
// in. Qt makes that window when it is first asked for it, once the widget stands in the
// operator window.
class ControlWidget final : public QWidget {
public:
    ControlWidget() { setAttribute(Qt::WA_NativeWindow); }

    // Called when its native window's size has changed: with Qt's size, or with the display's
    // scale, which changes the device pixels and not Qt's size.
    std::function<void(HWND)> onNativeResize;

protected:
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override
    {
        const auto* msg = static_cast<const MSG*>(message);
        if (type == "windows_generic_MSG" && msg->message == WM_SIZE && onNativeResize)
            onNativeResize(msg->hwnd);
        return QWidget::nativeEvent(type, message, result);
    }
};

// The control fills Penvox1's native window, in that window's client pixels: device pixels.
// Qt's size of the widget is in device-independent ones, fewer at a scale above 100 %.
win::OleInPlaceHost::Geometry wholeClientArea(HWND window)
{
    RECT client{};
    if (!GetClientRect(window, &client))
        return {};
    return {0, 0, client.right - client.left, client.bottom - client.top};
}

// Handles what this thread's queue holds up to a marker posted now: the control posts its events
// to the thread's queue as it raises them, so every event of the pen samples sent before is
// handled once this returns. Posted messages come out in the order they were posted.
void handlePostedMessages(HWND padWindow)
{
    constexpr WPARAM kMarker = 0x70656e;
    if (!PostMessageW(padWindow, WM_NULL, kMarker, 0))
        return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.hwnd == padWindow && message.message == WM_NULL && message.wParam == kMarker)
            return;
        if (message.message == WM_QUIT) {
            PostQuitMessage(int(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class ComPad final : public RealPad, public pad::DispatchTarget {
public:
    // Creates the control now, so that one that cannot be is said before any window exists.
    ComPad(std::unique_ptr<win::OleApartment> apartment, const win::RegisteredControl& control, bool virtualPad,
           const pad::PictureTable& pictures, FailureHandler onFailure)
        : m_apartment(std::move(apartment))
        , m_progId(control.progId)
        , m_virtualPad(virtualPad)
        , m_bitmaps(pictures)
        , m_onFailure(std::move(onFailure))
        , m_control(win::adopt(win::createInProcessControl(control)))
        , m_ownedWidget(std::make_unique<ControlWidget>())
        , m_widget(m_ownedWidget.get())
    {
    }

    pad::DispatchTarget& target() override { return *this; }

    QWidget* takeWidget() override
    {
        if (!m_ownedWidget)
            throw std::logic_error("Penvox1's widget was taken already");
        return m_ownedWidget.release();
    }

    pad::Result invoke(int id, pad::InvokeKind kind, const pad::Args& args) override
    {
        if (m_failed)
            throw pad::RefusedCall(id, "the program has failed; nothing more is sent to the pad");
        if (m_closed)
            throw pad::RefusedCall(id, "the program has ended; nothing more is sent to the pad");
        if (!m_adapter)
            host();
        return m_adapter->invoke(id, kind, args);
    }

    void dropEvents() override
    {
        if (m_adapter)
            m_adapter->dropEvents();
    }

    void fail(const std::string& message) override
    {
        if (m_failed)
            return;
        m_failed = true;
        if (m_adapter)
            m_adapter->fail(message);
        else
            m_onFailure(message);
    }

    // In the order the close takes: the adapter goes first and disconnects its sink at once,
    // the host deactivates and closes the control and lets go of it, then the last reference.
    void closeNow() override
    {
        m_closed = true;
        m_adapter.reset();
        m_host.reset();
        m_control.Reset();
    }

    const std::string& progId() const override { return m_progId; }

    bool takesPen() const override { return m_virtualPad; }

    void pen(sim::PadView::PenPhase phase, QPoint displayPixel) override
    {
        if (!m_virtualPad)
            throw std::runtime_error(cannotUse(m_progId, "a real pad's pen is the customer's; only the virtual pad takes one"));
        // The control lives on this thread, and its pad window with it.
        const HWND window = win::findThreadWindow(GetCurrentThreadId(), vpad::kPadWindowClass);
        if (!window)
            throw std::runtime_error(cannotUse(m_progId, "the virtual pad has no pad window to take the pen"));
        RECT client{};
        GetClientRect(window, &client);
        const QSizeF size(client.right - client.left, client.bottom - client.top);
        if (size.isEmpty())
            throw std::runtime_error(cannotUse(m_progId, "the virtual pad's window has no size to take the pen in"));
        // Whole client pixels: the floor of a pixel's centre lies inside it at every whole scale.
        const QPointF centre = sim::pixelCentre(size, sim::Scaling::WholePixels, displayPixel);
        const LPARAM at = MAKELPARAM(int(std::floor(centre.x())), int(std::floor(centre.y())));
        switch (phase) {
        case sim::PadView::PenPhase::Down:
            SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
            break;
        case sim::PadView::PenPhase::Move:
            SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, at);
            break;
        case sim::PadView::PenPhase::Up:
            SendMessageW(window, WM_LBUTTONUP, 0, at);
            handlePostedMessages(window);
            break;
        }
    }

private:
    // In place in Penvox1's own window, filling it, and the adapter over it: at the first
    // crossing (Load's first call), when the window has placed the widget. Before, the widget
    // has no parent, and a native window made then would be a top-level one.
    void host()
    {
        if (m_hostFailure)
            throw std::runtime_error(*m_hostFailure);
        try {
            if (!m_widget || !m_widget->parentWidget())
                throw std::runtime_error("its widget Penvox1 does not stand in a window");
            const auto parent = reinterpret_cast<HWND>(m_widget->winId());
            m_host = std::make_unique<win::OleInPlaceHost>(m_control.Get(), parent, wholeClientArea(parent));
            m_adapter = std::make_unique<win::ComDispatchTarget>(
                m_host->dispatch(), [this](std::int32_t handle) { return m_bitmaps.bitmapFor(handle); }, m_onFailure);
        } catch (const std::exception& failure) {
            m_adapter.reset();
            m_host.reset();
            m_hostFailure = cannotUse(m_progId, failure.what());
            throw std::runtime_error(*m_hostFailure);
        }
        m_adapter->setEventSink([this](int index) { raiseEvent(index); });
        m_widget->onNativeResize = [this](HWND window) {
            const win::OleInPlaceHost::Geometry client = wholeClientArea(window);
            if (m_host && client.width > 0 && client.height > 0)
                m_host->setGeometry(client);
        };
    }

    // Declared in the order they are needed. At the end the window has let go of the control's
    // events first (dropEvents: the adapter disconnects its sink), and Penvox1's window, whose
    // destruction closes the control, went with the window; then these go in the reverse
    // order: the adapter, the host that releases the control, and the bitmaps it was sent.
    std::unique_ptr<win::OleApartment> m_apartment;
    std::string m_progId;
    bool m_virtualPad;
    PictureBitmaps m_bitmaps;
    FailureHandler m_onFailure;
    ComPtr<IUnknown> m_control;
    std::unique_ptr<ControlWidget> m_ownedWidget;   // until the window takes it
    QPointer<ControlWidget> m_widget;
    std::unique_ptr<win::OleInPlaceHost> m_host;
    std::unique_ptr<win::ComDispatchTarget> m_adapter;
    std::optional<std::string> m_hostFailure;
    bool m_failed = false;
    bool m_closed = false;   // by closeNow
};

} // namespace

bool realPadsExist()
{
    return true;
}

namespace {

// True for the class of our own virtual pad, whatever ProgID led to it.
bool isVirtualPad(const std::string& clsid)
{
    CLSID found;
    CLSID virtualPad;
    return SUCCEEDED(CLSIDFromString(win::utf8ToUtf16(clsid).c_str(), &found))
        && SUCCEEDED(CLSIDFromString(std::wstring(vpad::kClsid).c_str(), &virtualPad)) && IsEqualCLSID(found, virtualPad);
}

// Where the control is registered for the other bitness alone, what to use instead.
std::string otherBitnessPackage()
{
    return "the " + std::to_string(win::programBits() == 64 ? 32 : 64) + "-bit package, " PICKUP_WINDOWS_OTHER_PACKAGE;
}

} // namespace

std::unique_ptr<RealPad> openRegisteredPad(const std::string& progId, const pad::PictureTable& pictures,
                                           RealPad::FailureHandler onFailure)
{
    // The control and its events live in this thread's single-threaded apartment; the count
    // OleInitialize keeps makes this safe beside Qt's own.
    auto apartment = std::make_unique<win::OleApartment>();
    const std::optional<win::RegisteredControl> control = win::findRegisteredControl(progId, otherBitnessPackage());
    if (!control)
        return nullptr;
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("windows")) {
        throw std::runtime_error(cannotUse(progId, "it is hosted in a native window, which Qt's \"" + platform.toStdString()
                                                       + "\" platform does not make; it needs the \"windows\" platform"));
    }
    return std::make_unique<ComPad>(std::move(apartment), *control, isVirtualPad(control->clsid), pictures,
                                    std::move(onFailure));
}

void announcePad(const RealPad* real, const std::string& progId)
{
    if (!real)
        qInfo("pad: the simulated pad (no %s is registered)", progId.c_str());
    else if (real->takesPen())
        qInfo("pad: the virtual pad, registered as %s, hosted as Penvox1", progId.c_str());
    else
        qInfo("pad: the registered control %s, hosted as Penvox1", progId.c_str());
}

} // namespace window
