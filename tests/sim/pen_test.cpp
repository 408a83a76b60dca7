#include "tests/sim/simfixture.h"

#include "pad/padscreenlayout.h"
#include "pad/tracingtarget.h"
#include "sim/padview.h"
#include "tests/support/recordingtarget.h"

#include <gtest/gtest.h>

#include <vector>

using pad::PadControl;
using pad::PadScreenLayout;
using pad::centreOf;
using sim::InkPoint;
using sim::PadView;
using simtest::inkAt;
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

constexpr pad::PadRect kOkKey = PadScreenLayout::kKeyRects[PadScreenLayout::kKeyOk];

TEST(PenInput, AStrokeInTheWindowBecomesInkAtItsPixels)
{
    PenFixture f;
    const QImage before = f.d.pad.display().copy();
    // Clear of the form's lines in the box, so every inked pixel shows.
    const QPoint a = inkAt(88, 12);
    const QPoint b = a + QPoint(10, 0);
    const QPoint c = a + QPoint(10, 5);
    const QPoint d = a + QPoint(14, 9);
    f.pen(Phase::Down, a, 0.25);   // t = 5
    f.pen(Phase::Move, a);         // the same point: no ink
    f.pen(Phase::Move, b);         // t = 15
    f.pen(Phase::Move, c, 0.5);
    f.pen(Phase::Move, d);
    f.pen(Phase::Up, d);           // the same point again
    const auto point = [](QPoint p, std::uint16_t pressure, std::uint32_t time) {
        return InkPoint{std::int16_t(p.x()), std::int16_t(p.y()), pressure, time};
    };
    EXPECT_EQ(f.d.pad.ink().points, (std::vector<InkPoint>{
                                        point(a, 250, 0),
                                        point(b, 1000, 10),
                                        point(c, 500, 15),
                                        point(d, 1000, 20),
                                    }));
    EXPECT_EQ(f.d.pad.ink().strokeCount(), 1u);
    EXPECT_EQ(f.control.InkCount(), 4);

    // Joined by 1-pixel lines, drawn at once; nothing else on the display changed.
    std::vector<QPoint> inked;
    for (int x = 0; x <= 10; ++x)
        inked.push_back(a + QPoint(x, 0));
    for (int y = 1; y <= 5; ++y)
        inked.push_back(b + QPoint(0, y));
    for (int i = 1; i <= 4; ++i)
        inked.push_back(c + QPoint(i, i));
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
    // The window reaches past the display's right edge (clipped there); the box ends short of
    // it, so a stroke right along a row of the box crosses from ink shown to ink only captured.
    const int y = PadScreenLayout::kSignatureBox.centreY();
    const int boxEnd = PadScreenLayout::kSignatureBox.right();   // the first column right of the box
    const int lastColumn = simtest::kDisplay.right();
    f.stroke({{boxEnd - 7, y}, {boxEnd + 3, y}, {lastColumn, y}, {lastColumn + 11, y}});   // the last is clamped
    // Down through the window's top edge: out, in, out, in again.
    const int x = PadScreenLayout::kSignatureWindow.x + 8;
    const int top = PadScreenLayout::kSignatureWindow.y;
    f.stroke({{x, top - 6}, {x, top + 4}, {x, top - 4}, {x, top + 9}});
    const sim::Ink& ink = f.d.pad.ink();
    EXPECT_EQ(ink.points.size(), 5u);
    EXPECT_EQ(ink.strokeCount(), 3u) << "leaving the window ends a stroke";
    EXPECT_EQ(ink.points[1].x, boxEnd + 3);
    EXPECT_EQ(ink.points[2].x, lastColumn);
    for (int column = boxEnd - 7; column < boxEnd; ++column)
        EXPECT_TRUE(isBlack(f.d.pad.display(), column, y)) << column;
    for (int column = boxEnd; column <= lastColumn; ++column)
        EXPECT_EQ(isBlack(f.d.pad.display(), column, y), isBlack(before, column, y)) << "outside the box: " << column;
    EXPECT_TRUE(isBlack(f.d.pad.display(), x, top + 4));
    EXPECT_TRUE(isBlack(f.d.pad.display(), x, top + 9));
    EXPECT_EQ(isBlack(f.d.pad.display(), x, top + 6), isBlack(before, x, top + 6)) << "no line joins across the outside";
}

TEST(PenInput, AWindowWithAFlagOtherThanOneCapturesNothing)
{
    PenFixture f;
    f.control.SetSignatureWindow(0, PadScreenLayout::kSignatureWindow);
    f.stroke({inkAt(88, 12), inkAt(138, 22)});
    EXPECT_EQ(f.control.InkCount(), 0);
    f.control.SetSignatureWindow(PadScreenLayout::kSignatureWindowFlag, PadScreenLayout::kSignatureWindow);
    f.stroke({inkAt(88, 12), inkAt(138, 22)});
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

const QPoint kOk = centreOf(kOkKey);
// Between Clear and OK: on no key, and above the signature window.
const QPoint kElsewhere((PadScreenLayout::kKeyRects[PadScreenLayout::kKeyClear].right() + kOkKey.x) / 2, kOkKey.centreY());
const QPoint kLastOkPixel(kOkKey.right() - 1, kOkKey.bottom() - 1);

const KeyStroke kKeyStrokes[] = {
    {"starts on a key, ends elsewhere", {kOk, kElsewhere}, -1},
    {"starts elsewhere, ends on a key", {kElsewhere, kOk}, -1},
    {"from one key to another",
     {centreOf(PadScreenLayout::kKeyRects[PadScreenLayout::kKeyEasyOffCaps]),
      centreOf(PadScreenLayout::kKeyRects[PadScreenLayout::kKeyDeclineCounseling])},
     -1},
    {"leaves its key and comes back", {kOk, kElsewhere, kOk + QPoint(1, 1)}, PadScreenLayout::kKeyOk},
    {"drawn across the key's own area", {QPoint(kOkKey.x + 2, kOkKey.y + 2), kLastOkPixel - QPoint(1, 1)}, PadScreenLayout::kKeyOk},
    {"on the key's last pixel", {kLastOkPixel, kLastOkPixel}, PadScreenLayout::kKeyOk},
    {"just past the key", {kLastOkPixel + QPoint(1, 0), kLastOkPixel + QPoint(1, 0)}, -1},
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
    f.tap(kOk);
    f.stroke({inkAt(88, 12), inkAt(138, 22), inkAt(188, 12)});
    EXPECT_EQ(f.trace.take(), "");
    EXPECT_EQ(f.d.pad.display(), before);
    EXPECT_EQ(f.control.QueryKeyRegion(PadScreenLayout::kKeyOk), 0);
    EXPECT_EQ(f.control.InkCount(), 0);
    f.trace.take();

    // Switched off mid-stroke: that stroke is over, and the rest of it stays ignored after the
    // pad comes back on, until the next pen down.
    f.control.PadActive(1);
    f.pen(Phase::Down, inkAt(88, 12));
    f.control.PadActive(0);
    f.control.PadActive(1);
    f.pen(Phase::Move, inkAt(108, 12));
    f.pen(Phase::Up, inkAt(108, 12));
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
            for (std::int16_t key = 0; key < PadScreenLayout::kKeyCount; ++key)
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
    f.stroke({inkAt(88, 12), inkAt(108, 12)});
    f.tap(kOk);
    EXPECT_EQ(seen, " ink 2;0001 ink 2;");
    EXPECT_EQ(deepest, 1);
}

} // namespace
