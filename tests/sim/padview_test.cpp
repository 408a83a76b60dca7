#include "tests/sim/simfixture.h"

#include "sim/padview.h"

#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

using pad::PadControl;
using sim::InkPoint;
using sim::PadView;

namespace {

// The pad switched on, capturing and drawing ink over the whole display, so every pen sample
// shows up as an ink point at the display pixel it was mapped to.
struct ViewFixture {
    simtest::Device d;
    PadView view{d.pad};

    explicit ViewFixture(QSize size)
    {
        d.control.SetSignatureWindow(pad::PadScreenLayout::kSignatureWindowFlag, pad::PadScreenLayout::kWholeDisplay);
        d.control.SetSignatureBox(pad::PadScreenLayout::kWholeDisplay);
        d.control.PadActive(1);
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    std::vector<QPoint> inkPixels() const
    {
        std::vector<QPoint> out;
        for (const InkPoint& p : d.pad.ink().points)
            out.emplace_back(p.x, p.y);
        return out;
    }
};

struct ViewSize {
    const char* name;
    QSize size;
    QPointF origin;   // where display pixel (0, 0) starts
    int scale;        // widget pixels per display pixel
};

// Whole scales, so each display pixel covers a known square of widget pixels. No origin is the
// widget's (0, 0): QTest takes that point for "the widget's centre". The mapping is checked
// pixel for pixel on a 320 x 240 display, so its numbers are written out.
const ViewSize kSizes[] = {
    {"natural, half-pixel bars", {321, 240}, {0.5, 0}, 1},
    {"double", {640, 481}, {0, 0.5}, 2},
    {"wide: bars left and right", {800, 480}, {80, 0}, 2},
    {"tall: bars above and below", {640, 600}, {0, 60}, 2},
    {"triple", {960, 723}, {0, 1.5}, 3},
};

TEST(PadView, MapsWidgetPointsToDisplayPixelsAtSeveralSizes)
{
    for (const ViewSize& row : kSizes) {
        SCOPED_TRACE(row.name);
        ViewFixture f(row.size);
        const QPointF o = row.origin;
        const int s = row.scale;
        EXPECT_EQ(f.view.shownRect(), QRectF(o, QSizeF(320.0 * s, 240.0 * s)));
        // The first and last widget pixels on the display.
        const QPoint first(int(std::ceil(o.x())), int(std::ceil(o.y())));
        const QPoint last(int(std::ceil(o.x() + 320 * s)) - 1, int(std::ceil(o.y() + 240 * s)) - 1);
        EXPECT_EQ(f.view.toDisplay(o), QPoint(0, 0));
        EXPECT_EQ(f.view.toDisplay(first), QPoint(0, 0));
        EXPECT_EQ(f.view.toDisplay(last), QPoint(319, 239));
        EXPECT_EQ(f.view.toDisplay(o + QPointF(10.0 * s + s - 0.01, 7.0 * s)), QPoint(10, 7));
        EXPECT_EQ(f.view.toDisplay(o - QPointF(0.01, 0)), std::nullopt);
        EXPECT_EQ(f.view.toDisplay(o - QPointF(0, 0.01)), std::nullopt);
        EXPECT_EQ(f.view.toDisplay(last + QPoint(s, 0)), std::nullopt);
        EXPECT_EQ(f.view.toDisplay(last + QPoint(0, s)), std::nullopt);

        // The mouse at the four corners: one stroke, one ink point at each corner pixel.
        QTest::mousePress(&f.view, Qt::LeftButton, {}, first);
        QTest::mouseMove(&f.view, QPoint(last.x(), first.y()));
        QTest::mouseMove(&f.view, last);
        QTest::mouseMove(&f.view, QPoint(first.x(), last.y()));
        QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(first.x(), last.y()));
        EXPECT_EQ(f.inkPixels(), (std::vector<QPoint>{{0, 0}, {319, 0}, {319, 239}, {0, 239}}));
        EXPECT_FALSE(f.d.pad.penIsDown());
    }
}

TEST(PadView, MapsAtTheWindowsOwnSizeToo)
{
    // The operator window gives the view 273 x 161: scaled down, bars left and right.
    ViewFixture f({273, 161});
    const QRectF shown = f.view.shownRect();
    EXPECT_DOUBLE_EQ(shown.height(), 161.0);
    EXPECT_NEAR(shown.width(), 161.0 * 4 / 3, 1e-9);
    EXPECT_EQ(f.view.toDisplay(shown.topLeft()), QPoint(0, 0));
    EXPECT_EQ(f.view.toDisplay(shown.bottomRight() - QPointF(0.01, 0.01)), QPoint(319, 239));
    EXPECT_EQ(f.view.toDisplay(shown.center()), QPoint(160, 120));
    EXPECT_EQ(f.view.toDisplay(shown.bottomRight()), std::nullopt);
    EXPECT_EQ(f.view.toDisplay(QPointF(0, 80)), std::nullopt) << "on the bar";
}

TEST(PadView, APressOnTheBezelIsNoPenAndADragOffTheDisplayStaysOnItsEdge)
{
    ViewFixture f({800, 480});   // display at x 80..719
    QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(40, 100));
    QTest::mouseMove(&f.view, QPoint(400, 100));
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_EQ(f.d.pad.inkPointCount(), 0);

    QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(700, 100));
    QTest::mouseMove(&f.view, QPoint(790, 100));
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(790, 300));
    EXPECT_EQ(f.inkPixels(), (std::vector<QPoint>{{310, 50}, {319, 50}, {319, 150}}));
    EXPECT_FALSE(f.d.pad.penIsDown()) << "a release off the display still lifts the pen";
}

TEST(PadView, TakesTheStylusPressure)
{
    ViewFixture f({640, 480});
    const QPointingDevice stylus("test stylus", 1, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                                 QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    const auto send = [&](QEvent::Type type, QPointF at, double pressure) {
        QTabletEvent event(type, &stylus, at, f.view.mapToGlobal(at), pressure, 0, 0, 0, 0, 0, {}, Qt::LeftButton,
                           type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(&f.view, &event);
    };
    send(QEvent::TabletPress, {20, 20}, 0.2);
    send(QEvent::TabletMove, {40, 20}, 0.6);
    send(QEvent::TabletRelease, {60, 20}, 0.0);
    EXPECT_EQ(f.d.pad.ink().points, (std::vector<InkPoint>{{10, 10, 200, 0}, {20, 10, 600, 0}, {30, 10, 0, 0}}));
}

TEST(PadView, TakesAFingerAsThePen)
{
    ViewFixture f({640, 480});
    const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
    QTest::touchEvent(&f.view, screen.get()).press(0, {20, 20});
    QTest::touchEvent(&f.view, screen.get()).move(0, {40, 22});
    QTest::touchEvent(&f.view, screen.get()).release(0, {40, 22});
    EXPECT_EQ(f.inkPixels(), (std::vector<QPoint>{{10, 10}, {20, 11}}));
    EXPECT_FALSE(f.d.pad.penIsDown());
}

// Counts the paints the view gets and remembers what they covered.
struct PaintCounter : QObject {
    int paints = 0;
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

TEST(PadView, EveryLiveViewRepaintsAndAGoneOneNoLonger)
{
    ViewFixture f({640, 480});
    auto gone = std::make_unique<PadView>(f.d.pad);
    PadView other(f.d.pad);
    other.resize(320, 240);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    gone.reset();
    PaintCounter first;
    PaintCounter second;
    f.view.installEventFilter(&first);
    other.installEventFilter(&second);
    f.d.control.UpdateRegion(PadControl::kRegionInvert, {0, 0, 10, 10});
    EXPECT_EQ(first.paints, 1);
    EXPECT_EQ(second.paints, 1);
}

TEST(PadView, RepaintsEachDisplayChangeAtOnceAndShowsIt)
{
    ViewFixture f({640, 480});
    PaintCounter counter;
    f.view.installEventFilter(&counter);
    f.d.control.UpdateRegion(PadControl::kRegionInvert, {100, 100, 10, 5});
    // No event loop ran in between: the paint happened inside the pad call.
    EXPECT_EQ(counter.paints, 1);
    EXPECT_TRUE(counter.painted.contains(QRect(200, 200, 20, 10)));

    const QImage shown = f.view.grab().toImage();
    EXPECT_LT(qGray(shown.pixel(210, 205)), 64) << "black where the display is black";
    EXPECT_GT(qGray(shown.pixel(190, 205)), 192) << "white where it is white";
}

} // namespace
