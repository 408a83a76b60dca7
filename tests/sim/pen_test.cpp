#include "tests/sim/simfixture.h"

#include "pad/padscreenlayout.h"
#include "sim/padview.h"
#include "tests/support/recordingtarget.h"
#include "pad/tracingtarget.h"

#include <gtest/gtest.h>

#include <vector>

using pad::PadControl;
using pad::PadScreenLayout;
using sim::InkPoint;
using sim::PadView;
using simtest::isBlack;
using Phase = sim::PadView::PenPhase;

namespace {

// The started pad behind the trace decorator, with its view; every pen sample takes 5 ms.
struct PenFixture {
    simtest::Device d;
    testsupport::TraceText trace;
    pad::TracingTarget traced{d.pad, trace.sink()};
    PadControl control{traced};
    PadView view{d.pad};

    PenFixture()
    {
        simtest::startUpAndSwitchOn(d);
        trace.take();
    }

    void pen(Phase phase, QPoint at, double pressure = 1.0)
    {
        d.now += 5;
        view.pen(phase, at, pressure);
    }
    void tap(QPoint at)
    {
        pen(Phase::Down, at);
        pen(Phase::Up, at);
    }
    void stroke(const std::vector<QPoint>& points)
    {
        pen(Phase::Down, points.front());
        for (std::size_t i = 1; i + 1 < points.size(); ++i)
            pen(Phase::Move, points[i]);
        pen(Phase::Up, points.back());
    }
};

QPoint centreOf(const pad::PadRect& r)
{
    return {r.x + r.w / 2, r.y + r.h / 2};
}

TEST(PenInput, AStrokeInTheWindowBecomesInkAtItsPixels)
{
    PenFixture f;
    const QImage before = f.d.pad.display().copy();
    f.pen(Phase::Down, {100, 190}, 0.25);   // t = 5
    f.pen(Phase::Move, {100, 190});          // the same point: no ink
    f.pen(Phase::Move, {110, 190});          // t = 15
    f.pen(Phase::Move, {110, 195}, 0.5);
    f.pen(Phase::Move, {114, 199});
    f.pen(Phase::Up, {114, 199});            // the same point again
    EXPECT_EQ(f.d.pad.ink().points, (std::vector<InkPoint>{
                                        {100, 190, 250, 0},
                                        {110, 190, 1000, 10},
                                        {110, 195, 500, 15},
                                        {114, 199, 1000, 20},
                                    }));
    EXPECT_EQ(f.d.pad.ink().strokeCount(), 1u);
    EXPECT_EQ(f.control.InkCount(), 4);

    // Joined by 1-pixel lines, drawn at once; nothing else on the display changed.
    std::vector<QPoint> inked;
    for (int x = 100; x <= 110; ++x)
        inked.push_back({x, 190});
    for (int y = 191; y <= 195; ++y)
        inked.push_back({110, y});
    for (int i = 1; i <= 4; ++i)
        inked.push_back({110 + i, 195 + i});
    QImage expected = before.copy();
    for (const QPoint& p : inked)
        expected.setPixel(p, 0);
    EXPECT_EQ(f.d.pad.display(), expected);
    EXPECT_EQ(f.trace.take(), "event 11\nget 70 -> I2:4\n");
}

TEST(PenInput, InkIsCapturedInTheWindowAndDrawnOnlyInTheBox)
{
    PenFixture f;
    const QImage before = f.d.pad.display().copy();
    // The window reaches x 12..319 (past the display, clipped); the box x 3..311, y 178..228.
    f.stroke({{305, 200}, {315, 200}, {319, 200}, {330, 200}});   // the last is clamped to 319
    f.stroke({{20, 170}, {20, 180}, {20, 172}, {20, 185}});         // out, in, out, in again
    const sim::Ink& ink = f.d.pad.ink();
    EXPECT_EQ(ink.points.size(), 5u);
    EXPECT_EQ(ink.strokeCount(), 3u) << "leaving the window ends a stroke";
    EXPECT_EQ(ink.points[1].x, 315);
    EXPECT_EQ(ink.points[2].x, 319);
    for (int x = 305; x <= 311; ++x)
        EXPECT_TRUE(isBlack(f.d.pad.display(), x, 200)) << x;
    for (int x = 312; x < 320; ++x)
        EXPECT_EQ(isBlack(f.d.pad.display(), x, 200), isBlack(before, x, 200)) << "outside the box: " << x;
    EXPECT_TRUE(isBlack(f.d.pad.display(), 20, 180));
    EXPECT_TRUE(isBlack(f.d.pad.display(), 20, 185));
    EXPECT_EQ(isBlack(f.d.pad.display(), 20, 182), isBlack(before, 20, 182)) << "no line joins across the outside";
}

TEST(PenInput, AWindowWithAFlagOtherThanOneCapturesNothing)
{
    PenFixture f;
    f.control.SetSignatureWindow(0, PadScreenLayout::kSignatureWindow);
    f.stroke({{100, 190}, {150, 200}});
    EXPECT_EQ(f.control.InkCount(), 0);
    f.control.SetSignatureWindow(PadScreenLayout::kSignatureWindowFlag, PadScreenLayout::kSignatureWindow);
    f.stroke({{100, 190}, {150, 200}});
    EXPECT_EQ(f.control.InkCount(), 2);
}

TEST(PenInput, ATapOnEachKeyLatchesItOnceAndRaisesTenThenEleven)
{
    for (std::int16_t key = 0; key < PadScreenLayout::kKeyCount; ++key) {
        SCOPED_TRACE(key);
        PenFixture f;
        f.tap(centreOf(PadScreenLayout::kKeyRects[std::size_t(key)]));
        EXPECT_EQ(f.trace.take(), "event 10\nevent 11\n");
        for (std::int16_t other = 0; other < PadScreenLayout::kKeyCount; ++other)
            EXPECT_EQ(f.control.QueryKeyRegion(other), other == key ? 1 : 0) << other;
        EXPECT_EQ(f.control.QueryKeyRegion(key), 0) << "a latch reads once";
        EXPECT_EQ(f.control.InkCount(), 0);
    }
}

struct KeyStroke {
    const char* name;
    std::vector<QPoint> points;
    std::int16_t latched;   // -1: none
};

const KeyStroke kKeyStrokes[] = {
    {"starts on a key, ends elsewhere", {{270, 165}, {200, 165}}, -1},
    {"starts elsewhere, ends on a key", {{200, 165}, {270, 165}}, -1},
    {"from one key to another", {{15, 80}, {15, 110}}, -1},
    {"leaves its key and comes back", {{270, 165}, {200, 100}, {271, 166}}, 3},
    {"drawn across the key's own area", {{252, 157}, {288, 173}}, 3},
    {"on the key's last pixel", {{289, 174}, {289, 174}}, 3},
    {"just past the key", {{290, 174}, {290, 174}}, -1},
};

TEST(PenInput, AKeyLatchesOnlyWhenThePenWentDownAndUpInIt)
{
    for (const KeyStroke& row : kKeyStrokes) {
        SCOPED_TRACE(row.name);
        PenFixture f;
        f.stroke(row.points);
        EXPECT_EQ(f.trace.take(), row.latched >= 0 ? "event 10\nevent 11\n" : "event 11\n");
        for (std::int16_t key = 0; key < PadScreenLayout::kKeyCount; ++key)
            EXPECT_EQ(f.control.QueryKeyRegion(key), key == row.latched ? 1 : 0) << key;
    }
}

TEST(PenInput, DoesNothingWhilePadActiveIsZero)
{
    PenFixture f;
    f.control.PadActive(0);
    f.trace.take();
    const QImage before = f.d.pad.display().copy();
    f.tap(centreOf(PadScreenLayout::kKeyRects[3]));
    f.stroke({{100, 190}, {150, 200}, {200, 190}});
    EXPECT_EQ(f.trace.take(), "");
    EXPECT_EQ(f.d.pad.display(), before);
    EXPECT_EQ(f.control.QueryKeyRegion(3), 0);
    EXPECT_EQ(f.control.InkCount(), 0);
    f.trace.take();

    // Switched off mid-stroke: that stroke is over, and the rest of it stays ignored after the
    // pad comes back on, until the next pen down.
    f.control.PadActive(1);
    f.pen(Phase::Down, {100, 190});
    f.control.PadActive(0);
    f.control.PadActive(1);
    f.pen(Phase::Move, {120, 190});
    f.pen(Phase::Up, {120, 190});
    EXPECT_EQ(f.trace.take(), "put 28 I2:1\nput 28 I2:0\nput 28 I2:1\n");
    EXPECT_EQ(f.d.pad.inkPointCount(), 1);
}

// A handler that calls the pad, as CheckKeys and TidyInk do, runs once per event and is never
// re-entered: the pad raises events from pen input only.
TEST(PenInput, HandlersThatCallThePadAreNeverReentered)
{
    PenFixture f;
    int depth = 0;
    int deepest = 0;
    std::string seen;
    f.control.bindEvents(
        [&] {
            ++depth;
            deepest = std::max(deepest, depth);
            for (std::int16_t key = 0; key < 4; ++key)
                seen += std::to_string(f.control.QueryKeyRegion(key));
            f.control.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kOkFlashRect);
            --depth;
        },
        [&] {
            ++depth;
            deepest = std::max(deepest, depth);
            const std::string ink = f.control.SignatureData();
            f.control.ClearInk();
            f.control.SignatureData(ink);
            seen += " ink " + std::to_string(f.control.InkCount()) + ";";
            --depth;
        });
    f.stroke({{100, 190}, {120, 190}});
    f.tap(centreOf(PadScreenLayout::kKeyRects[3]));
    EXPECT_EQ(seen, " ink 2;0001 ink 2;");
    EXPECT_EQ(deepest, 1);
}

} // namespace
