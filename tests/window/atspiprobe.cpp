// On a real display with the accessibility bus enabled: says whether Qt's AT-SPI bridge is
// active, then acts out a signed pickup on the simulated pad with its own window and prints each
// accessibility event that says an object's description changed or that it was shown (what a
// screen reader speaks of the pad). The AT-SPI check runs it.
#include "pad/padscreenlayout.h"
#include "pad/qtgeometry.h"
#include "sim/padview.h"
#include "sim/padwindow.h"
#include "tests/support/recordingplatform.h"
#include "window/padassembly.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

void describedEvent(QAccessibleEvent* event)
{
    const bool described = event->type() == QAccessible::DescriptionChanged;
    if ((!described && event->type() != QAccessible::ObjectShow) || !event->object())
        return;
    const QString first = event->accessibleInterface()->text(QAccessible::Description).section(u'\n', 0, 0);
    std::printf("%s %s %s: %s\n", described ? "described" : "shown", event->object()->metaObject()->className(),
                qPrintable(event->object()->objectName()), qPrintable(first));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    window::PadAssembly pad({window::PadChoice::Simulated, {}, {}, true, [](const std::string& message) {
                                 std::fprintf(stderr, "atspiprobe: %s\n", message.c_str());
                                 std::exit(1);
                             }});
    testsupport::RecordingPlatform platform;
    pad.assemble(pad.pad(), platform);
    pad.show();
    if (!QTest::qWaitForWindowExposed(&pad.window()) || !QTest::qWaitFor([&] { return pad.padWindow()->isVisible(); })) {
        std::fprintf(stderr, "atspiprobe: the windows were not shown\n");
        return 1;
    }
    // The bridge learns from the bus that it is wanted, then goes active.
    static_cast<void>(QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000));
    std::printf("bridge %s\n", QAccessible::isActive() ? "active" : "inactive");
    if (!QAccessible::isActive())
        return 0;

    QAccessible::installUpdateHandler(describedEvent);
    std::printf("pickup\n");
    pad.window().cmdStart()->click();
    using Phase = sim::PadView::PenPhase;
    const QPoint box = pad::centreOf(pad::PadScreenLayout::kKeyRects[pad::PadScreenLayout::kKeyEasyOffCaps]);
    pad.pen(Phase::Down, box);
    pad.pen(Phase::Up, box);
    pad.pen(Phase::Down, {30, 200});
    for (int x = 32; x <= 200; x += 2)
        pad.pen(Phase::Move, {x, 200 + (x / 10) % 7});
    pad.pen(Phase::Up, {202, 204});
    const QPoint ok = pad::centreOf(pad::PadScreenLayout::kKeyRects[pad::PadScreenLayout::kKeyOk]);
    pad.pen(Phase::Down, ok);
    pad.pen(Phase::Up, ok);
    QAccessible::installUpdateHandler(nullptr);
    std::printf("ended %d\n", platform.ends);
    return 0;
}
