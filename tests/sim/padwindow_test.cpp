// The pad's own window: the display crisp at whole scales, the pen through it at the right
// pixels, one pen for both views, both views live, and a close that only hides it.
#include "tests/sim/simfixture.h"

#include "sim/padview.h"
#include "sim/padwindow.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using pad::PadControl;
using pad::PadScreenLayout;
using sim::PadView;
using sim::PadWindow;
using Phase = sim::PadView::PenPhase;

namespace {

// The pad switched on, capturing and drawing ink over the whole display, with its own window
// at the given size and the operator window's smooth view beside it.
struct TwoViews {
    simtest::Device d;
    PadWindow window{d.pad};
    PadView operatorView{d.pad};

    explicit TwoViews(QSize windowSize)
    {
        d.control.SetSignatureWindow(PadScreenLayout::kSignatureWindowFlag, PadScreenLayout::kWholeDisplay);
        d.control.SetSignatureBox(PadScreenLayout::kWholeDisplay);
        d.control.PadActive(1);
        window.resize(windowSize);
        window.show();
        operatorView.resize(273, 161);
        operatorView.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&operatorView));
    }

    PadView& padView() { return window.view(); }

    // What the pad window's backing store holds now: the live picture, not a fresh render.
    QImage onScreen()
    {
        const QPoint at = padView().mapTo(&window, QPoint(0, 0));
        return window.screen()->grabWindow(window.winId(), at.x(), at.y(), padView().width(), padView().height()).toImage();
    }
};

struct Size {
    const char* name;
    QSize window;
    int scale;
    QPoint origin;   // where display pixel (0, 0) starts in the view
};

const Size kSizes[] = {
    {"the smallest", {320, 240}, 1, {0, 0}},
    {"just short of 2x", {639, 479}, 1, {159, 119}},
    {"2x, wider", {700, 480}, 2, {30, 0}},
    {"3x, taller", {960, 800}, 3, {0, 40}},
    {"4x, odd bars", {1285, 963}, 4, {2, 1}},
};

TEST(PadWindow, ShowsEachDisplayPixelAsOneCrispBlockAtWholeScales)
{
    for (const Size& row : kSizes) {
        SCOPED_TRACE(row.name);
        TwoViews v(row.window);
        EXPECT_EQ(v.padView().scale(), row.scale);
        EXPECT_EQ(v.padView().shownRect(), QRectF(row.origin, QSizeF(320.0 * row.scale, 240.0 * row.scale)));
        // One black pixel on a white display.
        v.d.control.UpdateRegion(PadControl::kRegionBlank, PadScreenLayout::kWholeDisplay);
        const QPoint pixel(100, 50);
        v.d.control.UpdateRegion(PadControl::kRegionInvert, {std::int16_t(pixel.x()), std::int16_t(pixel.y()), 1, 1});
        const QImage shown = v.onScreen();
        const QRect block(row.origin + pixel * row.scale, QSize(row.scale, row.scale));
        const QRect display(row.origin, QSize(320, 240) * row.scale);
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                if (!display.contains(x, y))
                    continue;
                const QRgb p = shown.pixel(x, y) & 0xffffff;
                ASSERT_TRUE(p == 0 || p == 0xffffff) << "a grey pixel at " << x << "," << y;
                if (p == 0) {
                    ++dark;
                    ASSERT_TRUE(block.contains(x, y)) << "black outside the block at " << x << "," << y;
                }
            }
        EXPECT_EQ(dark, row.scale * row.scale);
    }
}

TEST(PadWindow, TakesThePenAtTheRightDisplayPixelsAtSeveralSizes)
{
    for (const Size& row : kSizes) {
        SCOPED_TRACE(row.name);
        TwoViews v(row.window);
        PadView& view = v.padView();
        // The centre of a display pixel's block, in the view.
        const auto at = [&](int x, int y) {
            return row.origin + QPoint(x, y) * row.scale + QPoint(row.scale / 2, row.scale / 2);
        };
        QTest::mousePress(&view, Qt::LeftButton, {}, at(1, 1));
        QTest::mouseMove(&view, at(319, 1));
        QTest::mouseMove(&view, at(319, 239));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, at(160, 120));
        std::vector<QPoint> ink;
        for (const sim::InkPoint& p : v.d.pad.ink().points)
            ink.emplace_back(p.x, p.y);
        EXPECT_EQ(ink, (std::vector<QPoint>{{1, 1}, {319, 1}, {319, 239}, {160, 120}}));
    }
}

TEST(PadWindow, TheDeviceHasOnePenForBothViews)
{
    TwoViews v({640, 480});
    // Down through the pad window: the operator window's view is ignored until it comes up.
    v.padView().pen(Phase::Down, {10, 10});
    v.operatorView.pen(Phase::Down, {200, 200});
    v.operatorView.pen(Phase::Move, {210, 200});
    v.padView().pen(Phase::Move, {20, 10});
    v.operatorView.pen(Phase::Up, {210, 200});
    EXPECT_TRUE(v.d.pad.penIsDown()) << "another view's pen up does not lift this one";
    v.padView().pen(Phase::Up, {30, 10});
    // And the other way round, through the mouse this time.
    const QPoint inOperator = v.operatorView.shownRect().center().toPoint();
    QTest::mousePress(&v.operatorView, Qt::LeftButton, {}, inOperator);
    v.padView().pen(Phase::Down, {300, 230});
    QTest::mouseRelease(&v.operatorView, Qt::LeftButton, {}, inOperator);
    v.padView().pen(Phase::Up, {300, 230});

    std::vector<QPoint> ink;
    for (const sim::InkPoint& p : v.d.pad.ink().points)
        ink.emplace_back(p.x, p.y);
    EXPECT_EQ(ink, (std::vector<QPoint>{{10, 10}, {20, 10}, {30, 10}, {160, 120}}));
    EXPECT_EQ(v.d.pad.ink().strokeCount(), 2u);
    EXPECT_FALSE(v.d.pad.penIsDown());
}

TEST(PadWindow, BothViewsShowEachChangeAtOnce)
{
    TwoViews v({640, 480});
    std::vector<QRect> changes;
    v.d.pad.addDisplayObserver([&](const QRect& changed) { changes.push_back(changed); });
    QRegion padPainted;
    QRegion operatorPainted;
    struct Painted : QObject {
        QRegion* region;
        explicit Painted(QRegion* r) : region(r) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } padFilter(&padPainted), operatorFilter(&operatorPainted);
    v.padView().installEventFilter(&padFilter);
    v.operatorView.installEventFilter(&operatorFilter);

    // A short pickup's pen actions, through either view: a tap, a stroke, a stroke the other way.
    const struct {
        PadView* view;
        std::vector<QPoint> points;
    } actions[] = {
        {&v.padView(), {{19, 80}, {19, 80}}},
        {&v.operatorView, {{40, 200}, {80, 190}, {120, 210}}},
        {&v.padView(), {{200, 205}, {150, 195}}},
    };
    for (const auto& action : actions) {
        changes.clear();
        padPainted = {};
        operatorPainted = {};
        action.view->pen(Phase::Down, action.points.front());
        for (std::size_t i = 1; i + 1 < action.points.size(); ++i)
            action.view->pen(Phase::Move, action.points[i]);
        action.view->pen(Phase::Up, action.points.back());
        ASSERT_FALSE(changes.empty());
        // Painted inside the pen calls, no event loop in between, in both windows.
        for (const QRect& changed : changes) {
            const QRectF padRect(v.padView().shownRect().topLeft() + QPointF(changed.topLeft()) * 2, QSizeF(changed.size()) * 2);
            EXPECT_TRUE(padPainted.contains(padRect.toRect()));
            const double s = v.operatorView.scale();
            const QRectF opRect(v.operatorView.shownRect().topLeft() + QPointF(changed.topLeft()) * s, QSizeF(changed.size()) * s);
            EXPECT_TRUE(operatorPainted.contains(opRect.toAlignedRect()));
        }
        // And what the pad window shows is the display, pixel for pixel.
        const QImage shown = v.onScreen();
        const QPointF o = v.padView().shownRect().topLeft();
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(pad::isBlack(shown.pixel(int(o.x()) + 2 * x, int(o.y()) + 2 * y)),
                          simtest::isBlack(v.d.pad.display(), x, y))
                    << x << "," << y;
    }
}

TEST(PadWindow, ClosingOnlyHidesItAndKeepsNoProgramRunning)
{
    simtest::Device d;
    PadWindow window(d.pad);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Velnor signature pad (simulated)");
    EXPECT_FALSE(window.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_FALSE(window.close()) << "the close is refused";
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_GE(window.minimumSize().width(), 320);
    EXPECT_GE(window.minimumSize().height(), 240);
}

} // namespace
