// Starts the program as pickup-demo does, on a real display, and prints on which screen each
// of its two windows opened, then quits: the placement check runs it under Xvfb.
//   placementprobe [--screenshot FILE]   also acts out the start of a pickup and saves the
//                                        first screen as FILE (the README's picture)
#include "pad/padscreenlayout.h"
#include "pad/qtgeometry.h"
#include "sim/padview.h"
#include "sim/padwindow.h"
#include "window/pickupdemo.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    window::PickupDemo demo;
    demo.show();
    // The pad's window opens right after the operator window's first paint.
    if (!QTest::qWaitForWindowExposed(&demo.window()) || !QTest::qWaitFor([&] { return demo.padWindow().isVisible(); })
        || !QTest::qWaitForWindowExposed(&demo.padWindow())) {
        std::fprintf(stderr, "placementprobe: the windows were not shown\n");
        return 1;
    }
    // By index: two X screens may well carry the same name.
    const auto name = [](const QWidget& w) {
        return "screen-" + std::to_string(QGuiApplication::screens().indexOf(w.screen()));
    };
    const QRect op = demo.window().frameGeometry();
    const QRect pad = demo.padWindow().frameGeometry();
    std::printf("screens %lld\n", static_cast<long long>(QGuiApplication::screens().size()));
    std::printf("operator %s %d,%d %dx%d\n", name(demo.window()).c_str(), op.x(), op.y(), op.width(), op.height());
    std::printf("pad %s %d,%d %dx%d scale %g\n", name(demo.padWindow()).c_str(), pad.x(), pad.y(), pad.width(),
                pad.height(), demo.padWindow().view().scale());
    if (argc == 3 && std::string(argv[1]) == "--screenshot") {
        window::frmVelnorDemo& window = demo.window();
        window.cboName()->setEditText(QStringLiteral("Mira Kessel"));
        window.cboNumber()->setCurrentIndex(2);
        window.cboInsurance()->setCurrentIndex(1);
        window.cmdStart()->click();
        sim::PadView& pen = demo.padWindow().view();
        const QPoint box = pad::centreOf(pad::PadScreenLayout::kKeyRects[pad::PadScreenLayout::kKeyEasyOffCaps]);
        pen.pen(sim::PadView::PenPhase::Down, box);
        pen.pen(sim::PadView::PenPhase::Up, box);
        const QPoint start(30, 200);
        pen.pen(sim::PadView::PenPhase::Down, start);
        for (int i = 1; i <= 120; ++i)
            pen.pen(sim::PadView::PenPhase::Move, start + QPoint(i * 2, int(8 * std::sin(i / 6.0)) - i / 12));
        pen.pen(sim::PadView::PenPhase::Up, start + QPoint(240, -10));
        QTest::qWait(200);
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "placementprobe: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
