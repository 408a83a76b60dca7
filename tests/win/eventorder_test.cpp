// What the control raises while the program is busy, through the adapter: one handler at a
// time, in order, traced where handled; the first failure stops everything and is said once,
// after the control's call into us; nothing reaches a handler once the program stops taking
// events (the close, its end), and the sink lets go of the control then.
#include "pad/padcontrol.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingtarget.h"
#include "tests/win/doubleharness.h"
#include "tests/win/penvoxdouble/penvoxdouble.h"
#include "win/comcontrol.h"
#include "win/comdispatchtarget.h"
#include "win/comobject.h"
#include "win/oleinplacehost.h"

#include <windows.h>
#undef DrawText

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using pad::PadControl;
using wintest::pumpMessages;
using wintest::takeDoubleLog;

namespace {

constexpr int kKeyTouched = pad::kKeyTouchedEvent;
constexpr int kPenUp = pad::kPenUpEvent;
constexpr int kQueryKeyRegion = 107;
constexpr int kSignatureData = 49;
constexpr int kPadActive = 28;

// Handlers shaped as CheckKeys and TidyInk are (two key queries; read, clear and write back the
// ink, then Command113), which count how deeply they run inside each other.
struct BusyFixture : wintest::AdapterFixture {
    int running = 0;
    int deepest = 0;
    std::vector<int> handled;
    std::function<void(int index)> alsoOn;   // runs inside the handler, after its calls

    BusyFixture()
    {
        control.bindEvents([this] { handle(kKeyTouched); }, [this] { handle(kPenUp); });
    }

    void handle(int index)
    {
        ++running;
        deepest = std::max(deepest, running);
        handled.push_back(index);
        if (index == kKeyTouched) {
            control.QueryKeyRegion(0);
            control.QueryKeyRegion(1);
        } else {
            std::string ink = control.SignatureData();
            control.ClearInk();
            control.SignatureData(std::move(ink));
            control.Command113(3);
        }
        if (alsoOn)
            alsoOn(index);
        --running;
    }
};

// The last line of the log that is not an event: what the control raises after a failure is its
// own, and the program drops it.
std::string lastCrossing(const std::string& log)
{
    std::string last;
    std::size_t from = 0;
    while (from < log.size()) {
        const std::size_t end = log.find('\n', from);
        const std::string line = log.substr(from, end - from);
        if (line.rfind("event ", 0) != 0)
            last = line;
        from = end == std::string::npos ? log.size() : end + 1;
    }
    return last;
}

// The trace of one handler as BusyFixture's handlers run it.
std::string handlerTrace(int index)
{
    if (index == kKeyTouched)
        return pad::formatEvent(index) + "\ncall 107 I2:0 -> I2:0\ncall 107 I2:1 -> I2:0\n";
    return pad::formatEvent(index) + "\nget 49 -> S:\"\"\ncall 67\nput 49 S:\"\"\ncall 113 I2:3\n";
}

TEST(EventOrder, OneHandlerAtATimeInTheOrderRaised)
{
    struct Row {
        const char* name;
        int posted;                          // the event that starts it, from the message queue
        std::vector<std::pair<int, int>> raisedInside;   // (dispatch id, event) fired inside the id's next crossing
        std::vector<int> handled;            // the handlers, in the order they run
    };
    const Row rows[] = {
        {"KeyTouched inside QueryKeyRegion", kKeyTouched, {{kQueryKeyRegion, kKeyTouched}}, {kKeyTouched, kKeyTouched}},
        {"PenUp inside SignatureData's put", kPenUp, {{kSignatureData, kPenUp}}, {kPenUp, kPenUp}},
        {"PenUp and KeyTouched inside QueryKeyRegion, in that order", kKeyTouched,
         {{kQueryKeyRegion, kPenUp}, {kQueryKeyRegion, kKeyTouched}}, {kKeyTouched, kPenUp, kKeyTouched}},
        {"KeyTouched inside a handler that runs held", kPenUp, {{kSignatureData, kKeyTouched}, {kQueryKeyRegion, kPenUp}},
         {kPenUp, kKeyTouched, kPenUp}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BusyFixture f;
        for (const auto& [id, event] : row.raisedInside)
            PenvoxDoubleRaiseDuringNext(id, event);
        PenvoxDoublePostEvent(row.posted);
        pumpMessages();
        EXPECT_EQ(f.handled, row.handled);
        EXPECT_EQ(f.deepest, 1) << "a handler ran inside another";
        std::string expected;
        for (int index : row.handled)
            expected += handlerTrace(index);
        EXPECT_EQ(f.trace.text, expected) << "each event is traced where it is handled";
        EXPECT_TRUE(f.failures.empty());
    }
}

// A pause runs the message loop inside a handler, so what the control posts meanwhile is taken
// from the queue then: it waits for the handler, in the order posted, and is traced where handled.
TEST(EventOrder, WhatThePadRaisesDuringAPauseWaitsForTheHandler)
{
    BusyFixture f;
    bool paused = false;
    f.alsoOn = [&](int index) {
        if (index != kKeyTouched || std::exchange(paused, true))
            return;
        PenvoxDoublePostEvent(kPenUp);
        PenvoxDoublePostEvent(kKeyTouched);
        pumpMessages();
        EXPECT_EQ(f.handled.size(), 1u) << "an event was handled during the pause";
    };
    PenvoxDoublePostEvent(kKeyTouched);
    pumpMessages();
    pumpMessages();
    EXPECT_EQ(f.handled, (std::vector<int>{kKeyTouched, kPenUp, kKeyTouched}));
    EXPECT_EQ(f.deepest, 1) << "a handler ran inside another";
    EXPECT_EQ(f.trace.text, handlerTrace(kKeyTouched) + handlerTrace(kPenUp) + handlerTrace(kKeyTouched));
    EXPECT_TRUE(f.failures.empty());
}

// Each row fails in its own place with events still to come behind the failure; the failure
// handler hears of it once, never from inside the control's call into us, and nothing reaches
// the control after the failing crossing.
TEST(EventOrder, TheFirstFailureStopsThePadAtOnceAndIsSaidOnceAfterTheControlsCall)
{
    struct Row {
        const char* name;
        std::function<void(BusyFixture&)> act;
        std::string lastCrossing;   // the double's log ends with it, but for events
    };
    const Row rows[] = {
        {"a handler of an event raised inside a call throws",
         [](BusyFixture& f) {
             f.alsoOn = [](int index) {
                 if (index == kPenUp)
                     throw std::runtime_error("the failure");
             };
             PenvoxDoubleRaiseDuringNext(kQueryKeyRegion, kPenUp);
             PenvoxDoubleRaiseDuringNext(kQueryKeyRegion, kKeyTouched);
             PenvoxDoublePostEvent(kKeyTouched);
             PenvoxDoublePostEvent(kPenUp);
             pumpMessages();
         },
         "call 113 I2:3"},
        {"a handler of a posted event is refused",
         [](BusyFixture& f) {
             PenvoxDoubleFailNext(kQueryKeyRegion, 0x80020009L /* DISP_E_EXCEPTION */, L"the failure", 0, ~0u);
             PenvoxDoublePostEvent(kKeyTouched);
             PenvoxDoublePostEvent(kPenUp);
             PenvoxDoublePostEvent(kKeyTouched);
             pumpMessages();
             (void)f;
         },
         "error 107 \"scripted failure -2147352567\""},
        {"the window's handler fails inside the control's call (the window hands it in)",
         [](BusyFixture& f) {
             f.alsoOn = [&f](int) {
                 f.adapter.fail("the failure");
                 f.adapter.fail("a second failure, never said");
             };
             PenvoxDoublePostEvent(kKeyTouched);
             PenvoxDoublePostEvent(kPenUp);
             pumpMessages();
         },
         "call 107 I2:1 -> I2:0"},
        {"a window handler (Begin) fails with events held from its calls",
         [](BusyFixture& f) {
             PenvoxDoubleRaiseDuringNext(113, kKeyTouched);
             PenvoxDoubleRaiseDuringNext(113, kPenUp);
             f.control.Command113(3);
             f.adapter.fail("the failure");
             PenvoxDoublePostEvent(kPenUp);
             pumpMessages();
         },
         "call 113 I2:3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BusyFixture f;
        row.act(f);
        ASSERT_EQ(f.failures.size(), 1u);
        EXPECT_NE(f.failures[0].find("the failure"), std::string::npos) << f.failures[0];
        EXPECT_FALSE(f.reportedInsideTheControl);
        EXPECT_LE(f.deepest, 1);
        const std::string log = takeDoubleLog();
        EXPECT_EQ(lastCrossing(log), row.lastCrossing) << log;

        const std::size_t handlers = f.handled.size();
        PenvoxDoublePostEvent(kKeyTouched);
        pumpMessages();
        EXPECT_EQ(f.handled.size(), handlers) << "an event reached a handler after the failure";
        EXPECT_THROW(f.control.PadActive(0), pad::RefusedCall);
        EXPECT_EQ(takeDoubleLog().find("put 28"), std::string::npos) << "a call reached the control after the failure";
        EXPECT_EQ(f.failures.size(), 1u);
    }
}

TEST(EventOrder, OnceEventsAreDroppedNoneReachesAHandlerAndCallsStillGo)
{
    struct Row {
        const char* name;
        std::function<void(BusyFixture&)> act;
    };
    const Row rows[] = {
        {"held from a window handler's call",
         [](BusyFixture& f) {
             PenvoxDoubleRaiseDuringNext(113, kKeyTouched);
             f.control.Command113(3);
             f.control.stopEvents();
         }},
        {"raised inside the close's calls",
         [](BusyFixture& f) {
             f.control.stopEvents();
             PenvoxDoubleRaiseDuringNext(kPadActive, kKeyTouched);
             PenvoxDoubleRaiseDuringNext(kPadActive, kPenUp);
             f.control.PadActive(0);
         }},
        {"posted after the end",
         [](BusyFixture& f) {
             f.control.stopEvents();
             PenvoxDoublePostEvent(kPenUp);
         }},
        {"the end asked inside a handler, inside the control's call, with more behind",
         [](BusyFixture& f) {
             f.alsoOn = [&f](int) { f.control.stopEvents(); };
             PenvoxDoubleRaiseDuringNext(kQueryKeyRegion, kPenUp);
             PenvoxDoublePostEvent(kKeyTouched);
             PenvoxDoublePostEvent(kKeyTouched);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BusyFixture f;
        row.act(f);
        pumpMessages();
        EXPECT_LE(f.handled.size(), 1u);
        EXPECT_EQ(f.trace.text.find("event 11"), std::string::npos) << f.trace.text;
        EXPECT_EQ(PenvoxDoubleSinks(), 0) << "the sink lets go of the control";
        takeDoubleLog();
        f.control.PadActive(0);
        EXPECT_EQ(takeDoubleLog(), "put 28 I2:0\n");
        EXPECT_TRUE(f.failures.empty());
    }
}

// The site's calls into the control (its activation, a new geometry, the close) are the
// program's as much as the adapter's are: what the control raises inside one waits for it to
// return and is handled from the message loop, never inside the control.
TEST(EventOrder, RaisedInsideTheSitesCallsAreHandledFromTheLoopOnceTheyHaveReturned)
{
    struct Placed : wintest::OleFixture {
        HWND window = static_cast<HWND>(wintest::createHostWindow());
        Microsoft::WRL::ComPtr<IUnknown> created = win::adopt(win::createInProcessControl(wintest::kProgId));
        Microsoft::WRL::ComPtr<IDispatch> dispatch;
        std::optional<win::ComDispatchTarget> adapter;
        testsupport::TraceText trace;
        std::optional<pad::TracingTarget> traced;
        std::optional<PadControl> control;
        std::optional<win::OleInPlaceHost> host;
        std::vector<bool> handledInsideTheControl;

        // The adapter over the control before it is hosted, so that it hears the activation too.
        Placed()
        {
            created.As(&dispatch);
            adapter.emplace(dispatch.Get(), bitmaps.hook(), onFailure());
            traced.emplace(*adapter, trace.sink());
            control.emplace(*traced);
            const auto handle = [this] { handledInsideTheControl.push_back(PenvoxDoubleIsRaising() != 0); };
            control->bindEvents(handle, handle);
        }
        ~Placed()
        {
            DestroyWindow(window);
            pumpMessages();
        }
        void hostIt() { host.emplace(created.Get(), window, win::OleInPlaceHost::Geometry{16, 56, 273, 161}); }
    };
    struct Row {
        const char* name;
        void (*act)(Placed& p);
    };
    const Row rows[] = {
        {"activated in place: SetExtent, DoVerb",
         [](Placed& p) {
             PenvoxDoubleRaiseWhilePlaced(kPenUp);
             p.hostIt();
         }},
        {"given a new geometry: SetExtent, SetObjectRects",
         [](Placed& p) {
             p.hostIt();
             PenvoxDoubleRaiseWhilePlaced(kPenUp);
             p.host->setGeometry({20, 60, 200, 100});
         }},
        {"closed: InPlaceDeactivate, Close",
         [](Placed& p) {
             p.hostIt();
             PenvoxDoubleRaiseWhileClosing(kPenUp);
             p.host->close();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Placed p;
        row.act(p);
        EXPECT_EQ(p.handledInsideTheControl.size(), 0u) << "handled inside the site's call";
        pumpMessages();
        EXPECT_EQ(p.handledInsideTheControl, (std::vector<bool>{false, false}));
        EXPECT_EQ(p.trace.text, "event 11\nevent 11\n");
        EXPECT_TRUE(p.failures.empty());
    }
}

// The teardown the program does: the window stops the events, then its window goes, whose
// destruction closes the control (which raises as it deactivates and closes), and the control
// is released. Nothing reaches the handlers, which are gone by then.
TEST(EventOrder, AControlThatRaisesAsItClosesReachesNoHandlerOnceEventsAreDropped)
{
    wintest::OleFixture ole;
    const HWND window = static_cast<HWND>(wintest::createHostWindow());
    PenvoxDoubleRaiseWhileClosing(kKeyTouched);
    PenvoxDoubleRaiseWhileClosing(kPenUp);
    int handled = 0;
    {
        win::OleInPlaceHost host(wintest::kProgId, window, {16, 56, 273, 161});
        win::ComDispatchTarget adapter(host.dispatch(), ole.bitmaps.hook(), ole.onFailure());
        {
            PadControl control(adapter);
            control.bindEvents([&] { ++handled; }, [&] { ++handled; });
            control.PadActive(0);
            control.stopEvents();
        }
        takeDoubleLog();
        DestroyWindow(window);
        pumpMessages();
        EXPECT_EQ(PenvoxDoubleSinks(), 0);
        EXPECT_EQ(takeDoubleLog(), "event 10\nevent 11\nevent 10\nevent 11\n") << "it did raise as it closed";
    }
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(PenvoxDoubleInstances(), 0);
    EXPECT_TRUE(ole.failures.empty());
}

} // namespace
