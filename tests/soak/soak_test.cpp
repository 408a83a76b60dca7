// A long random session on the real operator window and the simulated pad: taps, strokes,
// Clears, prompts and Begins with odd typed values, the program's invariants checked after
// every action against ExpectedPad, and a signed OK at the end. The run is repeatable from
// its seed: SOAK_SEED picks it, SOAK_ACTIONS the number of actions; a failure names the
// action, the seed and the count that reproduce it.
#include "pad/padcontract.h"
#include "pad/padcontrol.h"
#include "pad/picturetable.h"
#include "pad/qtgeometry.h"
#include "pad/tracetext.h"
#include "pad/tracingtarget.h"
#include "sim/padview.h"
#include "sim/simulatedpad.h"
#include "tests/soak/expectedpad.h"
#include "tests/support/recordingplatform.h"
#include "window/frmvelnordemo.h"
#include "workflow/valueimage.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

using pad::PadScreenLayout;
using pad::PictureTable;
using PenPhase = sim::PadView::PenPhase;
using soak::ExpectedPad;

// Under the address and undefined-behaviour sanitizers the whole run takes under two minutes
// here (against about 20 s optimised), so both builds soak the same length.
constexpr std::uint64_t kDefaultActions = 100'000;
constexpr std::uint32_t kDefaultSeed = 20240611;
constexpr std::uint64_t kFewestActions = 3;   // a Begin, the final stroke and its OK

constexpr std::size_t kLongestTracedText = 256;
constexpr std::int64_t kSampleStep = 5;   // milliseconds between pen samples: a 200 Hz pad
constexpr std::size_t kInkBound = 400;    // points before a Clear is due whatever the stroke count
constexpr int kMostStrokesBetweenClears = 6;

// A whole number from the environment, the fallback when unset. Anything else is refused with
// a message, so a typo never soaks with a value nobody asked for.
std::optional<std::uint64_t> fromEnvironment(const char* name, std::uint64_t fallback, std::uint64_t most,
                                             std::string& error)
{
    // Unset and empty are different cases. An unset variable gives the fallback, while one set to
    // an empty string is refused like any other text that is not a number.
    const char* text = std::getenv(name);
    if (!text)
        return fallback;
    const std::string_view view(text);
    std::uint64_t value = 0;
    // from_chars into an unsigned type takes neither a sign nor leading blanks, reports overflow
    // through its code, and stops at the first character it cannot use. Comparing `end` with the
    // end of the text is therefore what refuses "12x", which would otherwise read as 12.
    const auto [end, code] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (view.empty() || code != std::errc() || end != view.data() + view.size() || value > most) {
        error = std::string(name) + " must be a whole number from 0 to " + std::to_string(most) + ", not \""
                + std::string(view) + "\"";
        return std::nullopt;
    }
    return value;
}

// The trace's last lines, for a failure report, and counts of what the checks look at; a
// long run keeps no more than that.
class TraceTail {
public:
    // What arrived between two calls of counts(), which hands the tallies over and starts again
    // from zero. A second call for the same action would therefore see nothing.
    struct Counts {
        int keyEvents = 0;
        int penUpEvents = 0;
        std::vector<int> otherEvents;   // by index: the simulated pad raises none
        int refusals = 0;
        std::vector<int> pauses;
        std::string unreadable;   // the first line outside the grammar, with why
    };

    pad::TraceSink sink()
    {
        // The sink holds this object's address, so the tail must stay where it is and outlive
        // whatever writes through the sink.
        return [this](std::string_view line) { take(line); };
    }

    // What arrived since the last call.
    Counts counts() { return std::exchange(m_counts, {}); }

    // The last n lines, oldest first, each cut to a readable length.
    std::vector<std::string> last(std::size_t n) const
    {
        std::vector<std::string> out;
        // Capped by the lines seen so far as well as by the ring's size, so `m_seen - i` below
        // cannot drop under zero early in a run. With 50 lines seen and 6 asked for, i runs from 6
        // to 1 and the slots read are 44, 45, 46, 47, 0 and 1, which is oldest first.
        const std::size_t have = std::min({n, m_seen, m_lines.size()});
        for (std::size_t i = have; i > 0; --i)
            out.push_back(m_lines[(m_seen - i) % m_lines.size()]);
        return out;
    }

    // Called from inside take(), while the pause's trace line is being written, so it sees the pad
    // as it stands at that moment of the pause.
    std::function<void(int milliseconds)> onPause;

private:
    void take(std::string_view line)
    {
        // An unreadable line is noted rather than thrown on, because the exception would otherwise
        // travel out through the sink into the code being traced. The line still goes into the
        // ring below, so a report can show it.
        try {
            const pad::TraceLine read = pad::readTraceLine(line);
            if (const auto* event = std::get_if<pad::EventLine>(&read)) {
                if (event->index == pad::kKeyTouchedEvent)
                    ++m_counts.keyEvents;
                else if (event->index == pad::kPenUpEvent)
                    ++m_counts.penUpEvents;
                else
                    m_counts.otherEvents.push_back(event->index);
            } else if (std::holds_alternative<pad::RefusalLine>(read)) {
                ++m_counts.refusals;
            } else if (const auto* pause = std::get_if<pad::PauseLine>(&read)) {
                m_counts.pauses.push_back(pause->milliseconds);
                if (onPause)
                    onPause(pause->milliseconds);
            }
        } catch (const pad::TraceTextError& error) {
            // The first unreadable line wins; later ones may be mere consequences of it.
            if (m_counts.unreadable.empty())
                m_counts.unreadable = std::string(error.what());
        }
        constexpr std::size_t kKept = 160;
        std::string kept(line.substr(0, kKept));
        if (line.size() > kKept)
            kept += "...";
        // m_seen counts all lines since the start and is not wrapped itself; the remainder picks
        // the slot, so the 49th line overwrites the first.
        m_lines[m_seen % m_lines.size()] = std::move(kept);
        ++m_seen;
    }

    // Must hold at least as many lines as the largest request to last(), which is the 30 that
    // checkEnd asks for.
    std::array<std::string, 48> m_lines;
    std::size_t m_seen = 0;
    Counts m_counts;
};

// The operator window on the simulated pad, its crossings traced into the tail, its value
// images in a fresh folder, failures collected instead of ending the run.
struct SoakPickup {
    // The order of the members matters. Each is built from ones above it: the device from the
    // pictures and the clock, the traced line from the device and the trace, the platform from the
    // trace and the folder, the window from nearly all of them. They are destroyed in reverse, so
    // the window goes before what it refers to.
    QTemporaryDir folder;
    TraceTail trace;
    PictureTable pictures;
    // The simulated pad's clock in milliseconds. It moves when Soak::perform advances it, not with
    // real time, so the times stamped on ink points repeat from run to run and can be compared
    // exactly with the model's.
    std::int64_t now = 0;
    sim::SimulatedPad device{pictures, [this] { return now; }};
    // The ink texts by their size only: formatting them twice at every pen-up would be most of
    // the run's time.
    pad::TracingTarget line{device, trace.sink(), pad::TextForm{kLongestTracedText, {}}};
    testsupport::RecordingPlatform platform{trace.sink(), folder.path().toStdString()};
    std::vector<std::string> failures;
    sim::PadView* view = new sim::PadView(device);   // the window's Penvox1, which owns it
    window::frmVelnorDemo window{line, view, pictures, platform, [this](const std::string& m) { failures.push_back(m); }};
    QImage summaryScreen;   // the display during the summary's pause

    SoakPickup()
    {
        // Set once the window has been built, so pauses during its construction would not be
        // caught. copy() takes the pixels themselves, so what is drawn after the pause cannot
        // change the picture kept for checkEnd.
        trace.onPause = [this](int ms) {
            if (ms == 6500)
                summaryScreen = device.display().copy();
        };
    }
};

// Pen down at the first point, a move to each next, up at the last.
struct PenAction {
    // The two lists run in parallel and must be equally long, which withPressures sees to.
    // Soak::perform needs at least two points: with a single one the pen would go down and not
    // come up.
    std::vector<QPoint> points;
    std::vector<double> pressures;

    std::string describe(const char* kind) const
    {
        std::string out = kind;
        for (std::size_t i = 0; i < points.size(); ++i) {
            out += ' ' + std::to_string(points[i].x()) + ',' + std::to_string(points[i].y());
            if (pressures[i] != 1.0)
                out += '@' + std::to_string(pressures[i]);
        }
        return out;
    }
};

QRect keyRect(int key) { return pad::toQRect(PadScreenLayout::kKeyRects[std::size_t(key)]); }

// These three are initialised in the order written, and the second and third are cut to the first,
// so kDisplay has to stay on top. Points drawn from kWindow or kBox are thereby on the display
// even where the layout's own rectangle reaches past it.
const QRect kDisplay(0, 0, PadScreenLayout::kDisplayWidth, PadScreenLayout::kDisplayHeight);
const QRect kWindow = pad::toQRect(PadScreenLayout::kSignatureWindow).intersected(kDisplay);
const QRect kBox = pad::toQRect(PadScreenLayout::kSignatureBox).intersected(kDisplay);

// Random pen input and typed values, all drawn from one generator.
class ActionMaker {
public:
    // Each draw moves the one generator on, so adding, dropping or reordering a draw anywhere
    // changes all later actions for the same seed. A seed noted from an earlier failure then no
    // longer leads back to it.
    explicit ActionMaker(std::uint32_t seed)
        : m_rng(seed)
    {
    }

    // Both ends are included, and low must not exceed high. That suits QRect, whose right() and
    // bottom() are the last pixels inside, so inside() reaches every pixel of a rectangle but must
    // not be given an empty one.
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    QPoint inside(const QRect& r) { return {number(r.left(), r.right()), number(r.top(), r.bottom())}; }
    // Once down, the pen may wander past the display's edge.
    QPoint nearDisplay() { return {number(-40, kDisplay.right() + 40), number(-40, kDisplay.bottom() + 40)}; }

    double pressure()
    {
        // Out of 100 draws on average, 70 give full pressure, 25 something between 0.001 and 1, 4
        // give zero and 1 is over the range. The rare ends are there to show that pad and model
        // treat them alike.
        const int kind = number(0, 99);
        if (kind < 70)
            return 1.0;
        if (kind < 95)
            return std::uniform_real_distribution<double>(0.001, 1.0)(m_rng);
        if (kind < 99)
            return 0.0;
        return 1.7;   // a tablet past its range
    }

    PenAction tapAt(QPoint down, const QRect& keepWithin = {})
    {
        // Down, up to two moves, then up, so there are at least two points. Without keepWithin the
        // jitter may carry the pen-up across a key's edge, so a tap begun on a key need not touch
        // it. A caller that must hit the key passes its rectangle.
        PenAction a;
        a.points.push_back(down);
        for (int moves = number(0, 2); moves > 0; --moves)
            a.points.push_back(jitter(down, keepWithin));
        a.points.push_back(chance(0.7) ? down : jitter(down, keepWithin));
        return withPressures(a);
    }

    // On a check box, at a key's edge (one pixel either side), or anywhere on the display.
    PenAction tap()
    {
        // 40 in 100 land on a check box, 15 on a key's edge and 45 anywhere. The last two can fall
        // on OK or Clear too, which is why penActionFor screens taps and run() watches for clears
        // it did not ask for.
        const int kind = number(0, 99);
        if (kind < 40) {
            constexpr int kCheckBoxes[] = {PadScreenLayout::kKeyEasyOffCaps, PadScreenLayout::kKeyDeclineCounseling};
            return tapAt(inside(keyRect(kCheckBoxes[number(0, 1)])));
        }
        if (kind < 55)
            return tapAt(keyEdge(keyRect(number(0, PadScreenLayout::kKeyCount - 1))));
        return tapAt(inside(kDisplay));
    }

    PenAction stroke()
    {
        // 55 in 100 stay inside the window, 20 cross its edges, 13 start on a key and 12 roam the
        // whole display and beyond.
        const int kind = number(0, 99);
        if (kind < 55)
            return strokeInWindow();
        if (kind < 75)
            return strokeAcrossEdges();
        if (kind < 88)
            return strokeFromKey();
        return strokeAnywhere();
    }

    // A stroke inside the signature box that leaves ink whatever came before.
    PenAction signature()
    {
        PenAction a;
        // x grows by at least 1 at each step, so no sample repeats the one before it and none is
        // dropped as a repeat. The margins keep the first point off the box's edges.
        QPoint p = inside(kBox.adjusted(20, 10, -20, -10));
        for (int i = 0; i < 12; ++i) {
            a.points.push_back(p);
            p += QPoint(number(1, 6), number(-3, 3));
        }
        return withPressures(a);
    }

    QString text();

private:
    QPoint jitter(QPoint p, const QRect& keepWithin)
    {
        // Moves the point at most 2 pixels each way, then pulls it back to the nearest pixel of
        // keepWithin. A null rectangle means no limit.
        QPoint q = p + QPoint(number(-2, 2), number(-2, 2));
        if (!keepWithin.isNull())
            q = QPoint(std::clamp(q.x(), keepWithin.left(), keepWithin.right()),
                       std::clamp(q.y(), keepWithin.top(), keepWithin.bottom()));
        return q;
    }

    QPoint keyEdge(const QRect& r)
    {
        // QRect's right() and bottom() are the last pixels inside. For a key covering x 100 to
        // 149, the left side gives 100 or 99 and the right side 149 or 150. An off-by-one in
        // either the pad's or the model's hit test shows up here.
        const int side = number(0, 3);
        const int off = number(0, 1);   // 0: the key's outermost pixel, 1: just outside it
        switch (side) {
        case 0:
            return {r.left() - off, number(r.top(), r.bottom())};
        case 1:
            return {r.right() + off, number(r.top(), r.bottom())};
        case 2:
            return {number(r.left(), r.right()), r.top() - off};
        default:
            return {number(r.left(), r.right()), r.bottom() + off};
        }
    }

    PenAction withPressures(PenAction a)
    {
        // Pressures are drawn after all of the action's points, one for each, so the two lists end
        // up the same length.
        for (std::size_t i = 0; i < a.points.size(); ++i)
            a.pressures.push_back(pressure());
        return a;
    }

    // From the last point towards `to` in steps of about `step` pixels, `to` included.
    void walk(PenAction& a, QPoint to, int step)
    {
        // Needs a point to start from. It is copied, not referred to, because the push_back calls
        // below may move the vector's storage.
        const QPoint from = a.points.back();
        const QPoint d = to - from;
        // From 0,0 to 30,40 with step 20 the distance is 50, 50 / 20 is 2.5 and n is 3, giving
        // 10,13 then 20,27 then 30,40. Each point is reckoned from the start, so rounding does not
        // add up and the last is exactly `to`. When `to` equals the start, n is 1 and the same
        // point is added again.
        const int n = std::max(1, int(std::ceil(std::hypot(d.x(), d.y()) / step)));
        for (int i = 1; i <= n; ++i)
            a.points.push_back(from + QPoint(int(std::lround(double(d.x()) * i / n)), int(std::lround(double(d.y()) * i / n))));
    }

    // Small steps, some of them none at all, held inside the window.
    PenAction strokeInWindow()
    {
        PenAction a;
        QPoint p = inside(kWindow);
        // Most strokes are short; one in twenty has 41 to 150 samples, so the ink grows quickly at
        // times and kInkBound is put to use.
        const int samples = chance(0.05) ? number(41, 150) : number(2, 40);
        for (int i = 0; i < samples; ++i) {
            a.points.push_back(p);
            // The same point goes in again on the next turn. Such a repeat must add no ink point,
            // which this exercises on both the pad and the model.
            if (chance(0.1))
                continue;
            p += QPoint(number(-6, 6), number(-6, 6));
            p = QPoint(std::clamp(p.x(), kWindow.left(), kWindow.right()), std::clamp(p.y(), kWindow.top(), kWindow.bottom()));
        }
        return withPressures(a);
    }

    // In and out of the window across its edges, off the display too.
    PenAction strokeAcrossEdges()
    {
        PenAction a;
        a.points.push_back(inside(kWindow));
        for (int legs = number(1, 4); legs > 0; --legs) {
            // The first leg is forced outwards, since only the starting point exists then. Every
            // stroke of this kind therefore heads out of the window at least once; later legs go
            // either way with even odds.
            const bool out = a.points.size() == 1 || chance(0.5);
            walk(a, out ? outsideWindow() : inside(kWindow), number(2, 10));
        }
        return withPressures(a);
    }

    QPoint outsideWindow()
    {
        switch (number(0, 3)) {
        case 0:
            return {number(kWindow.left(), kWindow.right()), kWindow.top() - number(1, 30)};
        case 1:
            return {number(kWindow.left(), kWindow.right()), kWindow.bottom() + number(1, 30)};
        case 2:
            return {kWindow.left() - number(1, 15), number(kWindow.top(), kWindow.bottom())};
        default:
            return {kWindow.right() + number(1, 30), number(kWindow.top(), kWindow.bottom())};   // clamped back on
        }
    }

    // Down on a key, up somewhere else: no touch of it.
    PenAction strokeFromKey()
    {
        const QRect key = keyRect(number(0, PadScreenLayout::kKeyCount - 1));
        PenAction a;
        a.points.push_back(inside(key));
        QPoint end;
        // Drawn again until it lies off the starting key, because a pen-up inside that key would
        // count as touching it. The detour that may follow can cross the key, which does not
        // matter: only the ends of a stroke decide a touch.
        do
            end = chance(0.5) ? inside(kWindow) : nearDisplay();
        while (key.contains(end));
        if (chance(0.3))
            walk(a, inside(kDisplay), number(3, 20));
        walk(a, end, number(3, 20));
        return withPressures(a);
    }

    // Long jumps all over the display and past it.
    PenAction strokeAnywhere()
    {
        PenAction a;
        a.points.push_back(inside(kDisplay));
        for (int legs = number(1, 12); legs > 0; --legs)
            walk(a, nearDisplay(), number(5, 60));
        return withPressures(a);
    }

    std::mt19937 m_rng;
};

// Typed values: empty, plain ASCII, accents, CJK, control characters, other scripts, and
// long mixtures of all of them.
QString ActionMaker::text()
{
    // A UTF-32 literal, so each element is one whole character and a random index cannot land in
    // the middle of one.
    static const std::u32string kAccents = U"àáâãäåæçèéêëìíîïñòóôõöøùúûüýÿÀÉÎÕÜßŁłŒœŠšŽžĞğİıŞşĆćČčĐđ";
    const auto ascii = [this] { return char32_t(number(0x20, 0x7e)); };
    const auto accent = [this] { return kAccents[std::size_t(number(0, int(kAccents.size()) - 1))]; };
    const auto cjk = [this] {
        switch (number(0, 2)) {
        case 0:
            return char32_t(number(0x4e00, 0x9fff));
        case 1:
            return char32_t(number(0x3041, 0x3096));
        default:
            return char32_t(number(0xac00, 0xd7a3));
        }
    };
    // The range starts at 0x00, so typed text may contain a NUL in the middle as well as line
    // breaks and tabs. 0x7f is the one ASCII control character outside that range, hence its own
    // branch.
    const auto control = [this] { return chance(0.1) ? char32_t(0x7f) : char32_t(number(0x00, 0x1f)); };
    const auto other = [this] {
        switch (number(0, 5)) {
        case 0:
            return char32_t(number(0x05d0, 0x05ea));   // Hebrew
        case 1:
            return char32_t(number(0x0627, 0x064a));   // Arabic
        case 2:
            return char32_t(number(0x0300, 0x036f));   // combining marks
        case 3:
            // Each of these takes two 16-bit units in a QString, so code that cuts or counts by
            // unit would be caught splitting one.
            return char32_t(number(0x1f600, 0x1f64f)); // beyond the 16-bit range
        case 4:
            return char32_t(0x200b);
        default:
            return char32_t(0xfeff);
        }
    };
    // Six in ten are plain ASCII and each of the other four groups gets one in ten, so long texts
    // switch between scripts often.
    const auto any = [&] {
        switch (number(0, 9)) {
        case 0:
            return accent();
        case 1:
            return cjk();
        case 2:
            return control();
        case 3:
            return other();
        default:
            return ascii();
        }
    };

    std::u32string s;
    // Of the twelve equally likely kinds, 0 is the empty text, 1 to 3 ASCII, 4 and 5 accents mixed
    // with ASCII, 6 and 7 CJK, 8 control characters mixed with ASCII, 9 other scripts, and 10 and
    // 11 the long mixtures.
    const int kind = number(0, 11);
    const auto fill = [&](int n, auto pick) {
        for (int i = 0; i < n; ++i)
            s.push_back(pick());
    };
    if (kind == 0) {
        // empty
    } else if (kind <= 3) {
        fill(number(1, 40), ascii);
    } else if (kind <= 5) {
        for (int i = number(1, 30); i > 0; --i)
            s.push_back(chance(0.5) ? accent() : ascii());
    } else if (kind <= 7) {
        fill(number(1, 20), cjk);
    } else if (kind == 8) {
        for (int i = number(1, 20); i > 0; --i)
            s.push_back(chance(0.4) ? control() : ascii());
    } else if (kind == 9) {
        fill(number(1, 20), other);
    } else {
        fill(number(100, 400), any);
    }
    // The length has to be passed: without it fromUcs4 would stop at the first zero, and a control
    // character drawn as 0x00 would cut the text short.
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A hidden canvas of the window, found as every control is, by its name.
const QLabel* canvas(const window::frmVelnorDemo& window, const char* name)
{
    // Null when the window has no label of that name; begin() tests for that before it looks at
    // the pixmap.
    return window.findChild<QLabel*>(QString::fromLatin1(name));
}

bool samePixels(const QImage& a, const QImage& b)
{
    // Both are brought to one format first, because a picture read back from a file may be stored
    // differently from the one drawn and would then compare unequal although it looks the same.
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// Drives the real window and pad and the model in lockstep. run() chooses an action, perform() or
// begin() applies it to both sides, and checkAfter() compares them. The choices rest on the seed,
// the action count and the model's state, so a run does not depend on what the pad under test
// answers. m_pickup stands before m_model because the model is built from its pictures.
class Soak {
public:
    Soak(std::uint32_t seed, std::uint64_t actions)
        : m_seed(seed)
        , m_actions(actions)
        , m_make(seed)
        , m_model(m_pickup.pictures)
    {
        m_pickup.window.show();
        // Taken and thrown away, or the first action would be charged with the events and pauses
        // of the window's opening.
        m_pickup.trace.counts();   // start-up
    }

    // Empty when every invariant held; otherwise what broke, where, and how to get there again.
    std::string run();
    std::string summary() const;

private:
    enum class Kind { Tap, Stroke, Clear, Prompt, Begin };
    static const char* kindWord(Kind kind)
    {
        // Indexed by the value of Kind, so the words must keep the enumeration's order.
        constexpr const char* kWords[] = {"tap", "stroke", "tap on Clear", "tap on OK without ink", "begin"};
        return kWords[int(kind)];
    }

    bool expect(bool ok, const std::string& what)
    {
        // Every check is counted, passed or not, but only the first failure is kept, as later ones
        // often follow from it. Nothing stops here: the caller goes on, and run() looks at
        // m_broken once the action's checks are done.
        ++m_checks;
        if (!ok && m_broken.empty())
            m_broken = what;
        return ok;
    }

    Kind choose(std::uint64_t index);
    PenAction penActionFor(Kind kind);
    bool signsOff(const PenAction& action) const;
    ExpectedPad::Reaction perform(const PenAction& action);
    void begin();
    void checkAfter(const ExpectedPad::Reaction& expected);
    void checkBox(const char* name, std::int16_t flag, std::int16_t modelled, const pad::PadRect& mark);
    void checkInk();
    void checkEnd();
    std::string report(std::uint64_t index, const std::string& action) const;

    std::uint32_t m_seed;
    std::uint64_t m_actions;
    SoakPickup m_pickup;
    ActionMaker m_make;
    ExpectedPad m_model;
    std::string m_broken;
    std::string m_lastBegin;
    std::uint64_t m_checks = 0;
    std::uint64_t m_taps = 0, m_strokes = 0, m_clears = 0, m_prompts = 0, m_begins = 0;
    int m_strokesSinceClear = 0;
    int m_clearDue = 1;
    bool m_begun = false;
};

// Begin comes at the fourth action at the latest, or at the last random action of a shorter run.
// With 3 actions in all, index 0 gives 0 + 3 >= 3 and so begins at once. Either way the pad has
// been switched on before the final stroke and OK.
Soak::Kind Soak::choose(std::uint64_t index)
{
    // A few strokes on the pad before it is switched on, then Begin.
    if (!m_begun && (index >= 3 || index + kFewestActions >= m_actions || m_make.chance(0.3)))
        return Kind::Begin;
    if (m_model.padActive()
        && (m_strokesSinceClear >= m_clearDue || m_model.ink().points.size() > kInkBound)) {
        // The next limit is drawn here, but the stroke counter is reset in run(), once the model
        // confirms that the clear took place.
        m_clearDue = m_make.number(1, kMostStrokesBetweenClears);
        return Kind::Clear;
    }
    // Offered only while there is no ink, since OK with ink signs off and would end the session.
    if (m_model.padActive() && m_model.ink().empty() && m_make.chance(0.12))
        return Kind::Prompt;
    // Out of 1000, 15 are a further Begin, 435 a tap and 550 a stroke.
    const int roll = m_make.number(0, 999);
    if (roll < 15)
        return Kind::Begin;
    return roll < 450 ? Kind::Tap : Kind::Stroke;
}

PenAction Soak::penActionFor(Kind kind)
{
    switch (kind) {
    case Kind::Clear:
        // Held inside the key to the pen-up, because jitter across its edge would turn the wanted
        // touch into none.
        return m_make.tapAt(m_make.inside(keyRect(PadScreenLayout::kKeyClear)), keyRect(PadScreenLayout::kKeyClear));
    case Kind::Prompt:
        return m_make.tapAt(m_make.inside(keyRect(PadScreenLayout::kKeyOk)), keyRect(PadScreenLayout::kKeyOk));
    case Kind::Tap:
    case Kind::Stroke:
        // OK with ink would end the run early: such an action is drawn again.
        for (;;) {
            // Redrawing uses up generator draws, yet the run stays repeatable: whether an action
            // is refused depends on the model, which the same seed brings to the same state.
            PenAction action = kind == Kind::Tap ? m_make.tap() : m_make.stroke();
            if (!signsOff(action))
                return action;
        }
    case Kind::Begin:
        break;
    }
    return {};
}

bool Soak::signsOff(const PenAction& action) const
{
    // A cheap test first. A touch is settled by the first and last points alone, so only an action
    // that starts and ends on OK goes on to the full trial.
    if (!m_model.padActive()
        || ExpectedPad::keyTouched(action.points.front(), action.points.back()) != PadScreenLayout::kKeyOk)
        return false;
    // Played on a copy, because the action may add ink on its way and m_model must not change
    // before the action is really performed.
    ExpectedPad trial = m_model;
    std::int64_t now = m_pickup.now;
    for (std::size_t i = 0; i + 1 < action.points.size(); ++i) {
        // The same times perform() will use: three points get now + 5, + 10 and + 15, the last of
        // them in the pen-up below.
        now += kSampleStep;
        if (i == 0)
            trial.penDown(action.points[i], action.pressures[i], now);
        else
            trial.penMove(action.points[i], action.pressures[i], now);
    }
    return trial.penUp(action.points.back(), action.pressures.back(), now + kSampleStep).signedOff;
}

ExpectedPad::Reaction Soak::perform(const PenAction& action)
{
    sim::PadView& view = *m_pickup.view;
    ExpectedPad::Reaction expected;
    // The action must not be empty: size() - 1 would wrap round to a huge number.
    const std::size_t last = action.points.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        // The clock moves before the sample is sent, as the pad reads it while taking the sample.
        // The model gets the same value, and checkInk compares the two times.
        m_pickup.now += kSampleStep;
        const QPoint at = action.points[i];
        const double pressure = action.pressures[i];
        if (i == 0) {
            view.pen(PenPhase::Down, at, pressure);
            m_model.penDown(at, pressure, m_pickup.now);
        } else if (i < last) {
            view.pen(PenPhase::Move, at, pressure);
            m_model.penMove(at, pressure, m_pickup.now);
        } else {
            view.pen(PenPhase::Up, at, pressure);
            expected = m_model.penUp(at, pressure, m_pickup.now);
        }
    }
    // Lets whatever the action left in the Qt event queue run, so the checks see its outcome and
    // nothing spills over into the next action.
    QCoreApplication::processEvents();
    return expected;
}

// Each box keeps what it shows, takes an entry of its list, or takes typed text; then Begin.
void Soak::begin()
{
    window::frmVelnorDemo& window = m_pickup.window;
    QComboBox* boxes[] = {window.cboNumber(), window.cboName(), window.cboInsurance()};
    std::array<std::optional<QString>, 3> typed;
    for (std::size_t i = 0; i < 3; ++i) {
        // In ten draws, three leave the box alone, two pick a list entry and five type something.
        // A text left alone may well be one typed at an earlier Begin.
        const int how = m_make.number(0, 9);
        if (how < 3)
            continue;
        if (how < 5) {
            boxes[i]->setCurrentIndex(m_make.number(0, boxes[i]->count() - 1));
        } else {
            // Remembered so that the box can be held to it afterwards: text that the edit field
            // altered would otherwise be compared with itself and pass.
            typed[i] = m_make.text();
            boxes[i]->setEditText(*typed[i]);
        }
    }
    // As a scenario line, should it be needed in a report.
    m_lastBegin = "begin number=" + pad::quoteText(utf8(window.cboNumber()->currentText()))
                  + " name=" + pad::quoteText(utf8(window.cboName()->currentText()))
                  + " insurance=" + pad::quoteText(utf8(window.cboInsurance()->currentText()));
    // The order matters here. The click puts new value pictures in the table, and only then may
    // the model take its copies from it; the other way round it would expect the previous values
    // on the display.
    QTest::mouseClick(window.cmdStart(), Qt::LeftButton);
    QCoreApplication::processEvents();
    m_model.begin(m_pickup.pictures);

    const workflow::DemoWorkflow& demo = window.demo();
    const std::string* values[] = {&demo.strNumber(), &demo.strName(), &demo.strInsurance()};
    const char* names[] = {"strNumber", "strName", "strInsurance"};
    const pad::PadRect places[] = {PadScreenLayout::kNumberValue, PadScreenLayout::kNameValue,
                                   PadScreenLayout::kInsuranceValue};
    const std::int32_t handles[] = {PictureTable::kPNumbers, PictureTable::kPName, PictureTable::kInsurance};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string shown = utf8(boxes[i]->currentText());
        if (typed[i])
            expect(boxes[i]->currentText() == *typed[i], std::string(names[i]) + "'s box shows " + pad::quoteText(shown)
                                                             + ", not the text typed: " + pad::quoteText(utf8(*typed[i])));
        expect(*values[i] == shown,
               std::string(names[i]) + " is " + pad::quoteText(*values[i]) + ", the box shows " + pad::quoteText(shown));
        // What the pad got is what was drawn: the file round trip lost nothing.
        const workflow::ValueImage drawn(*values[i], places[i].w, places[i].h);
        // The text is drawn afresh at the size of its place and compared with the table's picture,
        // so damage done between drawing, saving and loading is found here and not passed on to
        // the model, which trusts the table.
        expect(samePixels(*m_pickup.pictures.find(handles[i]), drawn.image()),
               std::string("the picture read back for ") + names[i] + " differs from the one drawn");
    }
    // The window's canvases hold the pictures the pad received.
    const QLabel* canvases[] = {canvas(window, "PNumbers"), canvas(window, "PName"), canvas(window, "Insurance")};
    for (std::size_t i = 0; i < 3; ++i)
        expect(canvases[i] && samePixels(canvases[i]->pixmap().toImage(), *m_pickup.pictures.find(handles[i])),
               std::string("the canvas of ") + names[i] + " does not hold the picture the pad received");
    // Compared as a whole set, so a missing image fails just as a leftover temporary file does.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_pickup.folder.path().toStdString()))
        files.insert(entry.path().filename().string());
    expect(files == std::set<std::string>{"Insurance.BMP", "Name.BMP", "PNums.BMP"},
           "the value folder holds other files than the three value images");
}

void Soak::checkBox(const char* name, std::int16_t flag, std::int16_t modelled, const pad::PadRect& mark)
{
    // A set flag is -1, not 1. This is checked apart from the comparison with the model, so a
    // stray value is named as such.
    expect(flag == 0 || flag == -1, std::string(name) + " is " + std::to_string(flag) + ", neither 0 nor -1");
    expect(flag == modelled, std::string(name) + " is " + std::to_string(flag) + ", expected " + std::to_string(modelled));
    const QImage& shown = m_pickup.device.display();
    // One pass compares the mark's place with both forms, marked and unmarked; the flag then
    // decides which of the two has to match in full.
    bool marked = true;
    bool empty = true;
    // bottom() and right() of a PadRect serve as one past the last pixel, unlike those of a QRect,
    // so the loops use < here and <= in checkEnd.
    for (int y = mark.y; y < mark.bottom(); ++y)
        for (int x = mark.x; x < mark.right(); ++x) {
            // One bit per pixel, the leftmost in the highest bit. For x = 10 the byte is 10 >> 3 =
            // 1 and the shift 7 - 2 = 5.
            const bool white = (shown.constScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1u;
            marked = marked && white == m_model.formWithMarks().isWhite(x, y);
            empty = empty && white == m_model.form().isWhite(x, y);
        }
    if (flag == -1)
        expect(marked, std::string(name) + " is -1 but its box does not show the X mark");
    else
        expect(empty, std::string(name) + " is 0 but its box is not empty");
}

void Soak::checkInk()
{
    const sim::Ink& ink = m_pickup.device.ink();
    const sim::Ink& modelled = m_model.ink();
    const std::size_t expectedCount = modelled.points.size();
    expect(std::size_t(m_pickup.device.inkPointCount()) == expectedCount,
           "the pad holds " + std::to_string(m_pickup.device.inkPointCount()) + " ink points, expected "
               + std::to_string(expectedCount));
    // Asked of the device itself rather than through the traced line, so the test's own question
    // leaves no line in the trace that the other checks read.
    const pad::Result count =
        m_pickup.device.invoke(pad::dispatchId(pad::Operation::InkCount), pad::InvokeKind::Get, {});
    // The property is a 16-bit number, so the expected count stops at 32767: 40000 points should
    // read as 32767, not wrap to a negative number.
    const auto capped = std::int16_t(std::min<std::size_t>(expectedCount, std::numeric_limits<std::int16_t>::max()));
    expect(count && *count == pad::Value{capped},
           "InkCount reads " + (count ? pad::formatValue(*count) : std::string("nothing")) + ", expected I2:"
               + std::to_string(capped));
    if (ink == modelled) {
        // Counts the comparison in m_checks as the failing path does, without building a message
        // on each action.
        expect(true, "");
        return;
    }
    std::string why = "the ink differs: ";
    // If the message shows equal numbers, the strokes start at different points.
    if (ink.strokeStarts != modelled.strokeStarts) {
        why += std::to_string(ink.strokeCount()) + " strokes, expected " + std::to_string(modelled.strokeCount());
    } else {
        std::size_t i = 0;
        // Stops at the first point that differs. Where one list is merely longer, i lands just
        // past the end of the shorter, and show() says "none" for it.
        while (i < ink.points.size() && i < modelled.points.size() && ink.points[i] == modelled.points[i])
            ++i;
        const auto show = [](const sim::Ink& of, std::size_t at) {
            if (at >= of.points.size())
                return std::string("none");
            const sim::InkPoint& p = of.points[at];
            return std::to_string(p.x) + "," + std::to_string(p.y) + " pressure " + std::to_string(p.pressure)
                   + " at " + std::to_string(p.time) + " ms";
        };
        why += "point " + std::to_string(i) + " is " + show(ink, i) + ", expected " + show(modelled, i);
    }
    expect(false, why);
}

void Soak::checkAfter(const ExpectedPad::Reaction& expected)
{
    // Taken once per action, as taking empties the tallies. After a Begin, `expected` is the
    // default Reaction, so a Begin must raise no event and take no pause.
    const TraceTail::Counts counts = m_pickup.trace.counts();
    const auto& failures = m_pickup.failures;
    expect(failures.empty(), "the window reported a failure: " + (failures.empty() ? std::string() : failures.front()));
    expect(counts.unreadable.empty(), "the trace holds a line outside its grammar: " + counts.unreadable);
    expect(counts.refusals == 0, "the pad refused a crossing");
    expect(counts.keyEvents == expected.keyEvents, "the pad raised " + std::to_string(counts.keyEvents)
                                                       + " KeyTouched events, expected " + std::to_string(expected.keyEvents));
    expect(counts.penUpEvents == expected.penUpEvents,
           "the pad raised " + std::to_string(counts.penUpEvents) + " PenUp events, expected "
               + std::to_string(expected.penUpEvents));
    const auto list = [](const std::vector<int>& numbers) {
        std::string out = "[";
        for (int n : numbers)
            out += ' ' + std::to_string(n);
        return out + " ]";
    };
    expect(counts.otherEvents.empty(), "the pad raised events it never raises: " + list(counts.otherEvents));
    expect(counts.pauses == expected.pauses,
           "the pauses were " + list(counts.pauses) + ", expected " + list(expected.pauses));
    // Signing off resets the pad and ends the program, so the state checks below no longer apply;
    // checkEnd looks at that state instead.
    if (m_model.ended())
        return;

    const workflow::DemoWorkflow& demo = m_pickup.window.demo();
    expect(!demo.ended(), "the program ended without a signed OK");
    checkBox("bEasyOffCaps", demo.bEasyOffCaps(), m_model.bEasyOffCaps(), PadScreenLayout::kEasyOffCapsMark);
    checkBox("bDeclineCounseling", demo.bDeclineCounseling(), m_model.bDeclineCounseling(),
             PadScreenLayout::kDeclineCounselingMark);
    expect(demo.bClearPending() == 0, "a clear is still pending after the pen-up's event 11");
    checkInk();
    // An empty text means the display matches; otherwise it already words the first difference and
    // serves as the message.
    const std::string display = m_model.compareDisplay(m_pickup.device.display());
    expect(display.empty(), display);
    expect(m_pickup.device.padActive() == m_model.padActive(),
           m_model.padActive() ? "the pad is off" : "the pad is on before Begin");
    expect(!m_pickup.device.penIsDown(), "the pad still has the pen down");
}

// The signed OK: the summary for 6.5 s, the pad handed back once, the program ended.
void Soak::checkEnd()
{
    const workflow::DemoWorkflow& demo = m_pickup.window.demo();
    const sim::SimulatedPad& device = m_pickup.device;
    expect(demo.ended() && m_pickup.platform.ended(), "the program did not end after the signed OK");
    bool blank = true;
    for (int y = 0; y < soak::Raster::kHeight; ++y) {
        const uchar* row = device.display().constScanLine(y);
        // Compares whole bytes, eight white pixels each, and only the row's kRowBytes, as a QImage
        // may pad its rows beyond the pixels.
        blank = blank && std::all_of(row, row + soak::Raster::kRowBytes, [](uchar b) { return b == 0xff; });
    }
    expect(blank,
           "the pad is not blank after the signed OK");
    expect(device.padMode() == 1, "the pad's mode is " + std::to_string(device.padMode()) + " after the signed OK, not 1");
    expect(!device.padActive(), "the pad is still on after the signed OK");

    // These have to be the very last lines, so nothing may cross the traced line between the
    // signed OK and this point. "event 11" comes after "end" because the pen-up is still raised
    // once the program is over.
    const std::vector<std::string> ending = m_pickup.trace.last(6);
    const std::vector<std::string> released{
        "put 28 I2:1", "call 105 I2:0 I2:0 I2:0 I2:320 I2:240", "put 60 I2:1", "put 28 I2:0", "end", "event 11"};
    expect(ending == released, "the trace does not end with ReleasePad, the end and the dropped event 11");

    // The summary words the last Begin's values and the flags as they stood.
    const std::vector<std::string> tail = m_pickup.trace.last(30);
    const auto drawn = [&](const std::string& text) {
        const std::string quoted = pad::formatValue(pad::Value{text});
        // A typed name can run to 400 characters, while a kept trace line is cut at 160, so only
        // the first 80 bytes of the quoted text are looked for. A shorter text is searched for
        // whole.
        const std::string cut = quoted.substr(0, std::min<std::size_t>(quoted.size(), 80));
        return std::any_of(tail.begin(), tail.end(), [&](const std::string& line) {
            return line.starts_with("call 103 ") && line.find(cut) != std::string::npos;
        });
    };
    expect(drawn("Name: " + demo.strName()), "the summary does not name the customer");
    // The wording is chosen by the model's flags, not the program's, so a flag that went wrong
    // inside the program cannot vouch for its own summary line.
    expect(drawn(m_model.bEasyOffCaps() == -1 ? "You have requested easy-off caps."
                                              : "You have requested child-proof caps."),
           "the summary's caps line does not follow bEasyOffCaps");
    expect(drawn(m_model.bDeclineCounseling() == -1 ? "You have declined counseling."
                                                    : "Please see pharmacist for dosage instructions."),
           "the summary's counseling line does not follow bDeclineCounseling");
    const QImage& summary = m_pickup.summaryScreen;
    const auto anyBlack = [&](const QRect& area) {
        // The area must lie within the picture, as nothing is clipped, and the picture must not be
        // null. The callers make sure of the latter by testing `shown` first.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (!((summary.constScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1u))
                    return true;
        return false;
    };
    // The five lines' font is 11 high; the thank-you line comes out 212 x 21.
    bool shown = !summary.isNull();
    // Checks that each line has left some black, not what it says; the words are checked from the
    // trace above.
    for (int line = 0; shown && line < 5; ++line)
        shown = anyBlack(QRect(0, line * PadScreenLayout::kSummaryLineStep, kDisplay.width(), 11));
    shown = shown && anyBlack(pad::toQRect(PadScreenLayout::kSummaryLogo))
            && anyBlack(QRect(PadScreenLayout::kThankYouX, PadScreenLayout::kThankYouY, 212, 21));
    expect(shown, "the pad did not show the summary, logo and thank-you line during the 6500 ms pause");
}

std::string Soak::report(std::uint64_t index, const std::string& action) const
{
    // Actions are numbered from 1 here. The action count is part of the recipe as well as the
    // seed, because it settles when the random part ends and the final stroke and OK begin.
    std::string out = "soak: action " + std::to_string(index + 1) + " of " + std::to_string(m_actions) + " (" + action
                      + ") broke an invariant: " + m_broken + "\nreproduce with SOAK_SEED=" + std::to_string(m_seed)
                      + " SOAK_ACTIONS=" + std::to_string(m_actions) + "\nthe trace's last lines:\n";
    for (const std::string& line : m_pickup.trace.last(24))
        out += "  " + line + '\n';
    return out;
}

std::string Soak::run()
{
    // Leaves the last two actions for the final stroke and the OK: of 100000 actions, 99998 are
    // random. Adding 2 on the left avoids an unsigned m_actions - 2, which would wrap for a count
    // below 2.
    for (std::uint64_t i = 0; i + 2 < m_actions; ++i) {
        const Kind kind = choose(i);
        PenAction action;
        ExpectedPad::Reaction expected;
        if (kind == Kind::Begin) {
            ++m_begins;
            m_begun = true;
            begin();
        } else {
            action = penActionFor(kind);
            expected = perform(action);
            switch (kind) {
            case Kind::Tap:
                ++m_taps;
                break;
            case Kind::Stroke:
                ++m_strokes;
                ++m_strokesSinceClear;
                break;
            case Kind::Clear:
                ++m_clears;
                break;
            case Kind::Prompt:
                ++m_prompts;
                // Checks the model rather than the pad. If it did not prompt, the action was not
                // the one chosen, and comparing the pad with it would prove little.
                expect(expected.prompted, "the model did not take the prompt path for OK without ink");
                break;
            case Kind::Begin:
                break;
            }
            // Goes by what happened, not by the kind chosen: a random tap that lands on Clear
            // resets the count too.
            if (expected.cleared)
                m_strokesSinceClear = 0;
        }
        checkAfter(expected);
        // Ends at the first broken invariant, as pad and model may have drifted apart for good. A
        // Begin has no pen points to describe, so its scenario line stands in.
        if (!m_broken.empty())
            return report(i, kind == Kind::Begin ? m_lastBegin : action.describe(kindWord(kind)));
    }

    const PenAction signature = m_make.signature();
    ++m_strokes;
    checkAfter(perform(signature));
    if (!m_broken.empty())
        return report(m_actions - 2, signature.describe("stroke"));
    // Without ink the OK would bring the prompt instead of a sign-off. A failure noted here is
    // reported together with the OK that follows.
    expect(!m_model.ink().empty(), "the final stroke left no ink");

    // From the key's centre the jitter reaches at most 2 pixels, so no rectangle is needed to keep
    // the pen on the key.
    const PenAction ok = m_make.tapAt(pad::centreOf(PadScreenLayout::kKeyRects[PadScreenLayout::kKeyOk]));
    ++m_taps;
    const ExpectedPad::Reaction expected = perform(ok);
    expect(expected.signedOff, "the model did not sign off on the final OK");
    checkAfter(expected);
    checkEnd();
    if (!m_broken.empty())
        return report(m_actions - 1, ok.describe("tap on OK"));
    return {};
}

std::string Soak::summary() const
{
    return "soak: " + std::to_string(m_actions) + " actions (taps " + std::to_string(m_taps) + ", strokes "
           + std::to_string(m_strokes) + ", clears " + std::to_string(m_clears) + ", prompts "
           + std::to_string(m_prompts) + ", begins " + std::to_string(m_begins) + "), " + std::to_string(m_checks)
           + " invariant checks, seed " + std::to_string(m_seed) + ", ended with a signed OK";
}

TEST(Soak, RandomPenInputAndBeginsKeepEveryInvariantAndEndWithASignedOk)
{
    std::string error;
    // The limit is the largest 32-bit number, so the cast to the seed's type below loses nothing.
    const auto seed = fromEnvironment("SOAK_SEED", kDefaultSeed, std::numeric_limits<std::uint32_t>::max(), error);
    const auto actions = fromEnvironment("SOAK_ACTIONS", kDefaultActions, 100'000'000, error);
    ASSERT_TRUE(seed && actions) << error;
    // With fewer than three, run() would skip its loop, and the final stroke and OK would meet a
    // pad that was not switched on.
    ASSERT_GE(*actions, kFewestActions) << "SOAK_ACTIONS must be at least " << kFewestActions
                                        << ": a Begin, a stroke and the OK that signs it";

    Soak soak(std::uint32_t(*seed), *actions);
    const std::string broken = soak.run();
    ASSERT_TRUE(broken.empty()) << broken;
    std::cout << soak.summary() << std::endl;
}

} // namespace
