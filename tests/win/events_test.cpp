// Events from the COM double through the adapter: found from the control's type information,
// mapped from the double's dispids (deliberately not their indices) to indices, raised inside a
// call and posted to the message queue; a handler's exception never crosses COM.
#include "pad/padcontrol.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingtarget.h"
#include "tests/win/doubleharness.h"
#include "tests/win/penvoxdouble/penvoxdouble.h"
#include "win/comdispatchtarget.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using pad::PadControl;
using wintest::pumpMessages;
using wintest::takeDoubleLog;

namespace {

// The tests drive the double from outside the adapter with the PenvoxDouble functions: they script
// an event to be raised inside a call, or post one to the queue. The event comes back through the
// adapter and the tracing layer to the two handlers bound here. A test then compares the counters,
// the trace and the double's log, which differ in order when an event is raised inside a call.
// Scripting has to come before the call it concerns, and pumpMessages before the counters are
// read, because handlers run from the message loop.
struct EventFixture : wintest::AdapterFixture {
    int keyTouched = 0;
    int penUp = 0;
    std::function<void()> onKeyTouched;
    std::function<void()> onPenUp;

    EventFixture()
    {
        control.bindEvents(
            [this] {
                ++keyTouched;
                // The hook is looked up when the event is handled, so a test may set it after the
                // fixture is built. Calling an empty std::function would throw, and the adapter
                // would take that for a failed handler.
                if (onKeyTouched)
                    onKeyTouched();
            },
            [this] {
                ++penUp;
                if (onPenUp)
                    onPenUp();
            });
    }
};

// A call made outside any event's handler is a window handler's (Load, Begin, the close): what
// the control raises inside it waits for that handler to return, to the message loop.
TEST(Events, RaisedInsideACallAreHandledOnceTheCallersHandlerHasReturned)
{
    EventFixture f;
    PenvoxDoubleRaiseDuringNext(109, pad::kKeyTouchedEvent);
    PenvoxDoubleRaiseDuringNext(109, pad::kPenUpEvent);
    f.control.Command109(1);
    EXPECT_EQ(f.keyTouched + f.penUp, 0) << "handled inside the call";
    pumpMessages();
    EXPECT_EQ(f.keyTouched, 1);
    EXPECT_EQ(f.penUp, 1);
    // The trace has the call first because events are traced when handled. The double's log below
    // has it last, because both events were raised before the call had finished.
    EXPECT_EQ(f.trace.text, "call 109 I2:1\nevent 10\nevent 11\n");
    EXPECT_EQ(takeDoubleLog(), "event 10\nevent 11\ncall 109 I2:1\n");
}

TEST(Events, AHandlerCallsThePadOnceTheOuterCallHasReturned)
{
    EventFixture f;
    f.onKeyTouched = [&] { f.control.QueryKeyRegion(0); };   // as CheckKeys asks which key
    PenvoxDoubleRaiseDuringNext(105, pad::kKeyTouchedEvent);
    f.control.UpdateRegion(0, pad::PadRect{0, 0, 320, 240});
    pumpMessages();
    EXPECT_EQ(f.trace.text, "call 105 I2:0 I2:0 I2:0 I2:320 I2:240\nevent 10\ncall 107 I2:0 -> I2:0\n");
    // Had the handler run inside UpdateRegion, its query would have been logged ahead of the 105
    // line; coming last shows that the outer call was over.
    EXPECT_EQ(takeDoubleLog(), "event 10\ncall 105 I2:0 I2:0 I2:0 I2:320 I2:240\ncall 107 I2:0 -> I2:0\n");
}

TEST(Events, PostedOnesArriveWhenTheQueueIsPumped)
{
    EventFixture f;
    // PenUp goes first although its index is the higher one, so the expected 11 before 10 can only
    // come from the order of posting.
    PenvoxDoublePostEvent(pad::kPenUpEvent);
    PenvoxDoublePostEvent(pad::kKeyTouchedEvent);
    EXPECT_EQ(f.keyTouched + f.penUp, 0) << "nothing before the queue runs";
    pumpMessages();
    EXPECT_EQ(f.keyTouched, 1);
    EXPECT_EQ(f.penUp, 1);
    EXPECT_EQ(f.trace.text, "event 11\nevent 10\n");
    EXPECT_EQ(takeDoubleLog(), f.trace.text);
}

TEST(Events, EveryIndexComesFromTheTypeInformationNotTheDispid)
{
    EventFixture f;
    std::string expected;
    // Every index is traced, though only two have a handler. The counts of 1 below show that no
    // other index was mapped onto those two.
    for (int index = 0; index < pad::kEventCount; ++index) {
        PenvoxDoublePostEvent(index);
        expected += "event " + std::to_string(index) + "\n";
    }
    pumpMessages();
    EXPECT_EQ(f.trace.text, expected);
    EXPECT_EQ(takeDoubleLog(), expected);
    EXPECT_EQ(f.keyTouched, 1);
    EXPECT_EQ(f.penUp, 1);
}

TEST(Events, DispidsOutsideTheEventSetAreIgnored)
{
    EventFixture f;
    // KeyTouched's and PenUp's indices are not the dispids of the double's events; 0x155 lies
    // between those.
    for (long dispid : {long(pad::kKeyTouchedEvent), long(pad::kPenUpEvent), 0L, -1L, 0x155L, 0x7fffffffL})
        PenvoxDoublePostDispid(dispid);
    pumpMessages();
    // An empty trace means the adapter dropped the dispids before the tracing layer saw them, not
    // merely that no handler was bound.
    EXPECT_EQ(f.trace.text, "");
    EXPECT_EQ(f.keyTouched + f.penUp, 0);
}

TEST(Events, AHandlerThatThrowsForAnEventRaisedInsideACallStopsThePadOnceItIsHandled)
{
    EventFixture f;
    f.onKeyTouched = [] { throw std::runtime_error("CheckKeys failed"); };
    PenvoxDoubleRaiseDuringNext(109, pad::kKeyTouchedEvent);
    PenvoxDoubleRaiseDuringNext(109, pad::kPenUpEvent);
    f.control.Command109(1);   // the control finished its call: nothing ran inside it
    pumpMessages();
    EXPECT_EQ(f.failures, std::vector<std::string>{"CheckKeys failed"});
    EXPECT_EQ(f.penUp, 0) << "the program is ending: later events are dropped";
    // Both events are in the log because the double raised them during the call, before the first
    // was handled; the second is dropped on our side.
    EXPECT_EQ(takeDoubleLog(), "event 10\nevent 11\ncall 109 I2:1\n");

    EXPECT_THROW(f.control.Command109(1), pad::RefusedCall) << "nothing more is sent after a failure";
    EXPECT_EQ(takeDoubleLog(), "");
}

TEST(Events, AHandlersRefusedCallFailsTheProgramNotTheOuterCall)
{
    EventFixture f;
    // Sent through the tracing layer, so that the refusal also leaves an error line in the trace.
    f.onPenUp = [&] { f.traced.invoke(200, pad::InvokeKind::Call, {}); };
    PenvoxDoubleRaiseDuringNext(67, pad::kPenUpEvent);
    // This must return normally: an exception here would mean that the handler's failure had
    // reached the outer call.
    f.control.ClearInk();
    pumpMessages();
    ASSERT_EQ(f.failures.size(), 1u);
    EXPECT_NE(f.failures[0].find("pad refused call 200"), std::string::npos) << f.failures[0];
    // A search from position 0 that must match at 0 tests the beginning only, so the wording after
    // "error 200 " is left open.
    EXPECT_EQ(f.trace.text.rfind("call 67\nevent 11\nerror 200 ", 0), 0u) << f.trace.text;
}

TEST(Events, AHandlerThatThrowsForAPostedEventReachesTheFailureHandlerAfterTheCall)
{
    EventFixture f;
    f.onPenUp = [] { throw std::runtime_error("TidyInk failed"); };
    PenvoxDoublePostEvent(pad::kPenUpEvent);
    PenvoxDoublePostEvent(pad::kKeyTouchedEvent);
    pumpMessages();
    EXPECT_EQ(f.failures, std::vector<std::string>{"TidyInk failed"});
    EXPECT_FALSE(f.reportedInsideTheControl);
    EXPECT_EQ(f.keyTouched, 0) << "the program is ending: later events are dropped";
}

TEST(Events, FoundByConnectionPointWithoutClassInformation)
{
    wintest::OleFixture ole;
    // The flags apply to the next instance made, so they must be set before the adapter's
    // constructor creates it.
    PenvoxDoubleConfigureNext(kPenvoxDoubleNoClassInfo);
    win::ComDispatchTarget adapter(wintest::kProgId, ole.bitmaps.hook(), ole.onFailure());
    PadControl control(adapter);
    int keyTouched = 0, penUp = 0;
    control.bindEvents([&] { ++keyTouched; }, [&] { ++penUp; });
    PenvoxDoublePostEvent(pad::kKeyTouchedEvent);
    PenvoxDoublePostEvent(pad::kPenUpEvent);
    pumpMessages();
    EXPECT_EQ(keyTouched, 1);
    EXPECT_EQ(penUp, 1);
}

TEST(Events, AControlWithoutTypeInformationForThemIsRefusedAtCreation)
{
    wintest::OleFixture ole;
    PenvoxDoubleConfigureNext(kPenvoxDoubleNoTypeInfo);
    try {
        win::ComDispatchTarget adapter(wintest::kProgId, ole.bitmaps.hook(), ole.onFailure());
        // A wrongly accepted control would be released again on leaving the try block and the
        // counts below would still be 0, so only this line catches it.
        ADD_FAILURE() << "created";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no type information for its events"), std::string::npos) << e.what();
    }
    // A constructor that throws does not get its destructor run, so these counts show that the
    // half-made adapter still gave up the control and its sink.
    EXPECT_EQ(PenvoxDoubleInstances(), 0);
    EXPECT_EQ(PenvoxDoubleSinks(), 0);
}

} // namespace
