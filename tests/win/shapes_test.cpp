// Controls of other shapes than the double's usual one: a class that needs a licence, an event
// interface that is not a dispinterface, an event set longer than the program's. Each either
// works as the usual control does or fails at creation with one clear message.
#include "pad/padcontrol.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingtarget.h"
#include "tests/win/doubleharness.h"
#include "tests/win/penvoxdouble/penvoxdouble.h"
#include "win/comcontrol.h"
#include "win/comdispatchtarget.h"

#include <windows.h>
#undef DrawText
#include <ole2.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using pad::PadControl;
using wintest::pumpMessages;
using wintest::takeDoubleLog;

namespace {

std::string creationError(int flags)
{
    wintest::OleFixture ole;
    PenvoxDoubleConfigureNext(flags);
    try {
        win::ComDispatchTarget adapter(wintest::kProgId, ole.bitmaps.hook(), ole.onFailure());
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(PenvoxDoubleInstances(), 0);
        EXPECT_EQ(PenvoxDoubleSinks(), 0);
        return e.what();
    }
    return "(created)";
}

TEST(Shapes, ALicensedClassIsCreatedWithTheKeyItsFactoryGives)
{
    wintest::OleFixture ole;
    PenvoxDoubleConfigureNext(kPenvoxDoubleLicensed);
    {
        win::ComDispatchTarget adapter(wintest::kProgId, ole.bitmaps.hook(), ole.onFailure());
        PadControl control(adapter);
        EXPECT_EQ(PenvoxDoubleInstances(), 1);
        control.Command109(1);
        EXPECT_EQ(takeDoubleLog(), "call 109 I2:1\n");
    }
    // The licence was the factory's for that one creation: the flags are spent.
    IUnknown* control = win::createInProcessControl(wintest::kProgId);
    ASSERT_NE(control, nullptr);
    control->Release();
    EXPECT_EQ(PenvoxDoubleInstances(), 0);
}

TEST(Shapes, ALicensedClassWhoseFactoryGivesNoKeyFailsSayingSo)
{
    const std::string message = creationError(kPenvoxDoubleLicensed | kPenvoxDoubleNoLicenceKey);
    EXPECT_NE(message.find("\"PENVOXLib.Penvox\""), std::string::npos) << message;
    EXPECT_NE(message.find("the control needs a licence"), std::string::npos) << message;
    EXPECT_NE(message.find("gave no licence key"), std::string::npos) << message;
}

TEST(Shapes, AnEventInterfaceThatIsNotADispinterfaceIsRefusedBeforeItIsConnected)
{
    const struct {
        const char* name;
        int flags;
        const char* says;
    } kCases[] = {
        {"custom", kPenvoxDoubleCustomEvents, "is a custom interface, not a dispinterface"},
        {"dual", kPenvoxDoubleDualEvents, "is a dual interface, not a dispinterface"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string message = creationError(c.flags);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(takeDoubleLog(), "") << "nothing was called";
    }
}

// What the program writes on the debug output: OutputDebugString raises an exception that a
// vectored handler sees before the system's own handler passes the text on.
class DebugOutput {
public:
    DebugOutput()
    {
        s_text.clear();
        m_handler = AddVectoredExceptionHandler(1, &DebugOutput::handler);
    }
    ~DebugOutput() { RemoveVectoredExceptionHandler(m_handler); }
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;
    const std::string& text() const { return s_text; }

private:
    static LONG CALLBACK handler(EXCEPTION_POINTERS* exception)
    {
        const EXCEPTION_RECORD* record = exception->ExceptionRecord;
        if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2 && record->ExceptionInformation[1])
            s_text += reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        return EXCEPTION_CONTINUE_SEARCH;
    }

    static inline std::string s_text;
    void* m_handler;
};

TEST(Shapes, AControlWithMoreEventsStillBindsKeyTouchedAndPenUpAndSaysItHasMore)
{
    wintest::OleFixture ole;
    PenvoxDoubleConfigureNext(kPenvoxDoubleMoreEvents);
    DebugOutput debug;
    win::ComDispatchTarget adapter(wintest::kProgId, ole.bitmaps.hook(), ole.onFailure());
    EXPECT_NE(debug.text().find("has 16 events; the program binds indices 10 and 11 of the first 13 and ignores the other 3"),
              std::string::npos)
        << debug.text();

    testsupport::TraceText trace;
    pad::TracingTarget traced(adapter, trace.sink());
    PadControl control(traced);
    int keyTouched = 0, penUp = 0;
    control.bindEvents([&] { ++keyTouched; }, [&] { ++penUp; });
    // The double's three events beyond the program's thirteen first.
    for (int index : {pad::kEventCount, pad::kEventCount + 1, pad::kEventCount + 2, pad::kKeyTouchedEvent, 0, pad::kPenUpEvent})
        PenvoxDoublePostEvent(index);
    pumpMessages();
    EXPECT_EQ(keyTouched, 1);
    EXPECT_EQ(penUp, 1);
    EXPECT_EQ(trace.text, "event 10\nevent 0\nevent 11\n") << "the events after the thirteen are not the program's";
    EXPECT_EQ(takeDoubleLog(), "event 13\nevent 14\nevent 15\nevent 10\nevent 0\nevent 11\n");
}

} // namespace
