#include "sim/padwindow.h"

#include "sim/deviceprofile.h"
#include "sim/padgeometry.h"
#include "sim/padview.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace sim {

namespace {

constexpr QSize kDisplaySize(DeviceProfile::kWidth, DeviceProfile::kHeight);
constexpr int kGap = 16;                // between the operator window and the pad's, in pixels

} // namespace

// A pad on the counter never takes the operator's keyboard: the window is never activated, not
// when it opens, nor when Begin shows it again, nor when the pen touches it (on X11 the input
// hint is off, so neither a window manager nor Qt's own click-to-activate focuses it; on Windows
// it is WS_EX_NOACTIVATE). The pen is the mouse, which needs no focus.
PadWindow::PadWindow(SimulatedPad& pad, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowDoesNotAcceptFocus)
    , m_view(new PadView(pad, this, Scaling::WholePixels))
{
    setObjectName(QStringLiteral("padWindow"));
    setWindowTitle(QString::fromLatin1(kTitle));
    // The program ends with the operator window, whatever the pad shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_view->setObjectName(QStringLiteral("padWindowView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setMinimumSize(kDisplaySize);
}

PadWindow::~PadWindow() = default;

void PadWindow::sizeFor(const QScreen& screen)
{
    resize(kDisplaySize * openingScale(screen.availableGeometry().size()));
}

void PadWindow::placeFor(const QWidget& operatorWindow)
{
    QScreen* home = operatorWindow.screen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* other = nullptr;
    for (QScreen* screen : screens)
        if (screen != home && !other)
            other = screen;

    if (other) {
        // Before the window exists natively, the screen is its widget's to choose.
        setScreen(other);
        sizeFor(*other);
        const QRect free = other->availableGeometry();
        move(free.center() - QPoint(width() / 2, height() / 2));
        return;
    }
    if (!home)
        return;
    const QRect free = home->availableGeometry();
    const QRect taken = operatorWindow.frameGeometry();
    // Right of the operator window, else left of it; the top edges level, kept on the screen.
    // Smaller whole scales are tried before covering it: a centred operator window leaves less
    // room on either side than the opening scale needs on a common 1920 x 1080 screen.
    for (int scale = openingScale(free.size()); scale >= 1; --scale) {
        resize(kDisplaySize * scale);
        const int top = std::clamp(taken.top(), free.top(), std::max(free.top(), free.bottom() + 1 - height()));
        if (taken.right() + kGap + width() <= free.right() + 1) {
            move(taken.right() + 1 + kGap, top);
            return;
        }
        if (taken.left() - kGap - width() >= free.left()) {
            move(taken.left() - kGap - width(), top);
            return;
        }
    }
    // No room on either side even at one pixel a pixel: where the system puts it, at the
    // opening scale, as for any window.
    sizeFor(*home);
}

void PadWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

} // namespace sim
