// The one geometry every view of the pad shares: where the display is shown, the mapping both
// ways between view points and display pixels, what a change repaints, and the opening scale.
#include "tests/sim/simfixture.h"

#include "sim/padgeometry.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using sim::Scaling;

namespace {

struct ViewCase {
    const char* name;
    QSizeF view;
    Scaling scaling;
    QPointF origin;   // where display pixel (0, 0) starts
    double scale;     // view pixels per display pixel
};

// The operator window's Penvox1 (273 x 161) shows the display reduced to 161 / 240.
constexpr double kReduced = 161.0 / 240;

const ViewCase kViews[] = {
    {"smooth, natural, half-pixel bars", {321, 240}, Scaling::Smooth, {0.5, 0}, 1},
    {"smooth, double, half-pixel bars", {640, 481}, Scaling::Smooth, {0, 0.5}, 2},
    {"smooth, wide", {800, 480}, Scaling::Smooth, {80, 0}, 2},
    {"smooth, tall", {640, 600}, Scaling::Smooth, {0, 60}, 2},
    {"smooth, triple", {960, 723}, Scaling::Smooth, {0, 1.5}, 3},
    {"smooth, reduced as Penvox1", {273, 161}, Scaling::Smooth, {(273 - 320 * kReduced) / 2, 0}, kReduced},
    {"whole, the smallest", {320, 240}, Scaling::WholePixels, {0, 0}, 1},
    {"whole, just short of 2x", {639, 479}, Scaling::WholePixels, {159, 119}, 1},
    {"whole, 2x wider", {700, 480}, Scaling::WholePixels, {30, 0}, 2},
    {"whole, 3x taller", {960, 800}, Scaling::WholePixels, {0, 40}, 3},
    {"whole, 4x odd bars", {1285, 963}, Scaling::WholePixels, {2, 1}, 4},
    {"whole, smaller than the display", {100, 51}, Scaling::WholePixels, {-110, -95}, 1},
};

TEST(PadGeometry, ShowsTheDisplayCentredAtItsScale)
{
    for (const ViewCase& row : kViews) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(sim::displayScale(row.view, row.scaling), row.scale);
        const QRectF shown = sim::shownRect(row.view, row.scaling);
        EXPECT_DOUBLE_EQ(shown.x(), row.origin.x());
        EXPECT_DOUBLE_EQ(shown.y(), row.origin.y());
        EXPECT_DOUBLE_EQ(shown.width(), 320 * row.scale);
        EXPECT_DOUBLE_EQ(shown.height(), 240 * row.scale);
    }
}

TEST(PadGeometry, MapsViewPointsToDisplayPixelsAndBack)
{
    const QPoint corners[] = {{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 120}};
    for (const ViewCase& row : kViews) {
        SCOPED_TRACE(row.name);
        const QPointF o = row.origin;
        const double s = row.scale;
        const auto at = [&](QPointF p) { return sim::displayPixelAt(row.view, row.scaling, p); };
        EXPECT_EQ(at(o), QPoint(0, 0));
        EXPECT_EQ(at(o + QPointF(10 * s + s * 0.99, 7 * s)), QPoint(10, 7));
        EXPECT_EQ(at(o - QPointF(0.01, 0)), std::nullopt);
        EXPECT_EQ(at(o - QPointF(0, 0.01)), std::nullopt);
        EXPECT_EQ(at(o + QPointF(320 * s + 0.01, 0)), std::nullopt);
        EXPECT_EQ(at(o + QPointF(0, 240 * s + 0.01)), std::nullopt);
        // Past the edge the position goes on: a pen that is down follows it there.
        const std::optional<QPointF> beyond = sim::displayPosition(row.view, row.scaling, o + QPointF(330 * s, -5 * s));
        ASSERT_TRUE(beyond);
        EXPECT_NEAR(beyond->x(), 330, 1e-9);
        EXPECT_NEAR(beyond->y(), -5, 1e-9);

        for (const QPoint& pixel : corners) {
            const QPointF centre = sim::pixelCentre(row.view, row.scaling, pixel);
            EXPECT_EQ(at(centre), pixel) << pixel.x() << "," << pixel.y();
            // A mouse message carries whole view pixels: at a whole scale the one under the
            // centre still names the pixel.
            if (s >= 1 && s == std::floor(s)) {
                EXPECT_EQ(at(QPointF(std::floor(centre.x()), std::floor(centre.y()))), pixel) << pixel.x() << "," << pixel.y();
            }
        }
    }
}

TEST(PadGeometry, AViewOfNoSizeShowsNothingAndMapsNothing)
{
    for (const Scaling scaling : {Scaling::Smooth, Scaling::WholePixels})
        for (const QSizeF view : {QSizeF(0, 0), QSizeF(0, 240), QSizeF(320, 0)}) {
            EXPECT_TRUE(sim::shownRect(view, scaling).isEmpty());
            EXPECT_EQ(sim::displayPosition(view, scaling, {0, 0}), std::nullopt);
            EXPECT_EQ(sim::displayPixelAt(view, scaling, {0, 0}), std::nullopt);
        }
}

TEST(PadGeometry, AChangeRepaintsItsViewPixelsWithAMarginWhenSmooth)
{
    const struct {
        const char* name;
        QSizeF view;
        Scaling scaling;
        QRect change;
        QRect repainted;
    } rows[] = {
        {"whole pixels: exactly the blocks", {700, 480}, Scaling::WholePixels, {10, 5, 3, 2}, {50, 10, 6, 4}},
        {"smooth: two pixels more each side", {640, 480}, Scaling::Smooth, {10, 5, 3, 2}, {18, 8, 10, 8}},
        {"smooth: clipped to the view", {800, 480}, Scaling::Smooth, {0, 0, 320, 240}, {78, 0, 644, 480}},
        {"half-pixel origin: the partly covered pixels too", {321, 240}, Scaling::WholePixels, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"smooth, half-pixel origin", {321, 240}, Scaling::Smooth, {4, 4, 1, 1}, {2, 2, 6, 5}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sim::viewRectOf(row.view, row.scaling, row.change), row.repainted) << row.name;
}

// A display with detail on every scale: text, a lone pixel, and a black block at a corner.
QImage patternedDisplay(simtest::Device& d)
{
    d.control.DrawText(pad::PadControl::kVisibleDisplay, pad::PadControl::kTextOpaque, 12, 30, "Signature 123");
    d.control.UpdateRegion(pad::PadControl::kRegionInvert, {200, 100, 1, 1});
    d.control.UpdateRegion(pad::PadControl::kRegionInvert, {300, 220, 20, 20});
    return d.pad.display();
}

QImage painted(QSize view, Scaling scaling, const QImage& display, const QRect& dirty, QRgb background)
{
    QImage out(view, QImage::Format_RGB32);
    out.fill(background);
    QPainter painter(&out);
    painter.setClipRect(dirty);
    sim::paintDisplay(painter, dirty, view, scaling, display);
    return out;
}

// The views repaint only what a change covers: each such part must show what a whole paint
// shows there, or a stroke leaves seams (a margin too small for the smoothing shows here).
TEST(PadGeometry, APartialPaintShowsWhatAWholePaintShows)
{
    simtest::Device d;
    const QImage display = patternedDisplay(d);
    const QRect changes[] = {{0, 0, 1, 1}, {12, 30, 40, 12}, {199, 99, 3, 3}, {300, 220, 20, 20}, {150, 0, 1, 240}};
    for (const ViewCase& row : kViews) {
        SCOPED_TRACE(row.name);
        const QSize view = row.view.toSize();
        const QImage whole = painted(view, row.scaling, display, QRect(QPoint(), view), 0xff00ff);
        for (const QRect& change : changes) {
            const QRect dirty = sim::viewRectOf(row.view, row.scaling, change);
            const QImage part = painted(view, row.scaling, display, dirty, 0xff00ff);
            int worst = 0;
            for (int y = dirty.top(); y <= dirty.bottom(); ++y)
                for (int x = dirty.left(); x <= dirty.right(); ++x) {
                    const QRgb a = part.pixel(x, y), b = whole.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
            // Smooth scaling of a part rounds its blends apart from the whole's by a level at most.
            EXPECT_LE(worst, 1) << "a seam around " << change.x() << "," << change.y();
        }
    }
}

// A smooth view is painted in bands of rows; together they must be the one scaled drawing of
// the display, every row of it and nothing between them.
TEST(PadGeometry, PaintsASmoothViewAsOneScaledDrawing)
{
    simtest::Device d;
    const QImage display = patternedDisplay(d);
    for (const ViewCase& row : kViews) {
        if (row.scaling != Scaling::Smooth)
            continue;
        SCOPED_TRACE(row.name);
        const QSize view = row.view.toSize();
        QImage expected(view, QImage::Format_RGB32);
        expected.fill(0x3a3c40);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(sim::shownRect(row.view, row.scaling), display, QRectF(0, 0, 320, 240));
        }
        EXPECT_EQ(painted(view, row.scaling, display, QRect(QPoint(), view), 0xff00ff), expected);
    }
}

TEST(PadGeometry, PaintsTheBezelAroundAndTheDisplayCrispAtWholeScales)
{
    simtest::Device d;
    const QImage display = patternedDisplay(d);
    const QImage shown = painted({700, 480}, Scaling::WholePixels, display, {0, 0, 700, 480}, 0xff00ff);
    EXPECT_EQ(shown.pixel(29, 100) & 0xffffff, 0x3a3c40u) << "the bezel";
    EXPECT_EQ(shown.pixel(670, 100) & 0xffffff, 0x3a3c40u) << "the bezel";
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            for (const QPoint in : {QPoint(0, 0), QPoint(1, 1)})
                ASSERT_EQ(shown.pixel(30 + 2 * x + in.x(), 2 * y + in.y()) & 0xffffff,
                          simtest::isBlack(display, x, y) ? 0u : 0xffffffu)
                    << x << "," << y;
}

TEST(PadGeometry, OpensAtTheLargestWholeScaleThatFitsInEightyPercentOfTheScreen)
{
    const struct {
        QSize available;
        int scale;
    } rows[] = {
        {{1920, 1040}, 3}, {{2560, 1400}, 4}, {{1280, 720}, 2}, {{1366, 728}, 2},
        {{800, 600}, 2},   {{799, 600}, 1},   {{640, 480}, 1},  {{320, 240}, 1}, {{0, 0}, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sim::openingScale(row.available), row.scale) << row.available.width() << "x" << row.available.height();
}

} // namespace
