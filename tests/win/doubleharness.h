#pragma once

// What the Windows tests share: OLE on the test's thread, the double's log, the message pump
// that brings posted events, and the bitmaps the tests' hook hands the adapter. No <windows.h>:
// the tests include the pad facade, whose DrawText the header's macro would rename.

#include "pad/padcontrol.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingtarget.h"
#include "tests/win/penvoxdouble/penvoxdouble.h"
#include "win/comdispatchtarget.h"
#include "win/oleapartment.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wintest {

inline constexpr const char* kProgId = "PENVOXLib.Penvox";

// The double's log since it was last cleared, and a fresh start.
std::string takeDoubleLog();

// Runs every message waiting in this thread's queue, as the window's loop would.
void pumpMessages();

// DIB sections of known pixels for the picture table's handles 1..6, in the sizes the program's
// pictures have; the hook the adapter is given answers from them, null for any other handle.
class TestBitmaps {
public:
    struct Picture {
        void* native;            // the HBITMAP
        int width;
        int height;
        std::uint64_t pixelHash; // penvoxdouble::pixelHash of the pattern made
    };

    TestBitmaps();
    ~TestBitmaps();
    TestBitmaps(const TestBitmaps&) = delete;
    TestBitmaps& operator=(const TestBitmaps&) = delete;

    win::ComDispatchTarget::BitmapHook hook();
    const std::map<std::int32_t, Picture>& pictures() const { return m_pictures; }
    // The trace with every DrawBitmap's table handle replaced by the native handle sent for it,
    // as the double logs it.
    std::string withNativeHandles(const std::string& trace) const;

private:
    std::map<std::int32_t, Picture> m_pictures;
};

// A fresh double (nothing logged or scripted), OLE on this thread, the bitmaps, and the failures the adapter reported from posted events.
struct OleFixture {
    win::OleApartment ole;
    TestBitmaps bitmaps;
    std::vector<std::string> failures;
    bool reportedInsideTheControl = false;   // a failure came while the double was calling a sink
    win::ComDispatchTarget::FailureHandler onFailure()
    {
        return [this](const std::string& message) {
            failures.push_back(message);
            reportedInsideTheControl |= PenvoxDoubleIsRaising() != 0;
        };
    }
    OleFixture();
};

// The next instance of the double made with these flags (PenvoxDoubleConfigureNext).
struct NextDouble {
    explicit NextDouble(int doubleFlags) { PenvoxDoubleConfigureNext(doubleFlags); }
};

// The adapter over a fresh double (made with doubleFlags), traced, behind the pad facade.
struct AdapterFixture : OleFixture, private NextDouble {
    explicit AdapterFixture(int doubleFlags = 0)
        : NextDouble(doubleFlags)
    {
    }
    win::ComDispatchTarget adapter{kProgId, bitmaps.hook(), onFailure()};
    testsupport::TraceText trace;
    pad::TracingTarget traced{adapter, trace.sink()};
    pad::PadControl control{traced};
};

// A top-level window of the operator window's size, never shown, to hold a control; the
// caller destroys it. Throws std::runtime_error if the system gives none.
void* createHostWindow();

} // namespace wintest
