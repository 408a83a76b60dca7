#pragma once

#include "tests/win/penvoxdouble/penvoxdouble.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _GUID;

namespace penvoxdouble {

struct Answer {
    unsigned short vartype;
    long long number;
    std::wstring text;
    bool nullText;
    std::optional<double> real{};   // a floating-point answer (answers.h) instead of number
};

struct Failure {
    long hr;
    std::wstring description;
    long scode;
    unsigned argErr;
};

struct BitmapSeen {
    long handle;
    int width;
    int height;
    std::uint64_t hash;
    int bitsPerPixel = 0;
    bool deviceDependent = false;
};

// Everything the side channel scripts and reads, shared by all instances (they live on one
// thread, the tests' apartment).
struct State {
    std::string log;
    int nextFlags = 0;
    std::map<int, std::deque<Answer>> answers;
    std::map<int, std::deque<Failure>> failures;
    std::map<int, std::deque<int>> raises;
    std::vector<int> closingRaises;   // fired at every deactivation and Close
    std::vector<int> placingRaises;   // fired at every DoVerb, SetExtent and SetObjectRects
    std::vector<BitmapSeen> bitmaps;
    PenvoxDoubleHosting hosting{0, 0, -1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<void*> eventWindows;   // each live instance's message window, for posted events
    std::wstring signatureData;        // what the last SignatureData put stored
    int instances = 0;
    int sinks = 0;
    int raising = 0;
};

State& state();

// The DLL's own module handle (an HINSTANCE) and its path.
void* module();
std::wstring modulePath();

// Posts an event (by index) or a raw dispid to every live instance's message window.
void postEvent(int index);
void postDispid(long dispid);

// A new instance of the double, as its class factory makes it (an HRESULT).
long createControl(const _GUID& iid, void** object);

} // namespace penvoxdouble
