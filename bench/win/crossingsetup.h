#pragma once

// What the two crossing benchmarks set up alike: the count of crossings from the command line,
// the adapter over a registered control as our programs make it, and the same control made once
// more for the loop that calls IDispatch::Invoke alone. No <windows.h> here.

#include "win/comdispatchtarget.h"

#include <memory>
#include <optional>
#include <string>

namespace crossingsetup {

// CROSSINGS, the one argument (100000 without it); none, after the usage went to stderr, for
// anything but a positive number.
std::optional<long> crossingsFrom(int argc, char** argv, const char* program);

// The adapter over the control registered as progId, with no pictures to send; a failure it
// delivers ends the program with its message and status 1.
std::unique_ptr<win::ComDispatchTarget> adapterFor(const std::string& progId);

// The control registered as progId, created anew and sent Command109 (1) straight through
// IDispatch::Invoke, as a call whose result is unused goes. Throws std::runtime_error naming
// the ProgID when it cannot be created.
class RawCommand109 {
public:
    explicit RawCommand109(const std::string& progId);
    ~RawCommand109();
    RawCommand109(const RawCommand109&) = delete;
    RawCommand109& operator=(const RawCommand109&) = delete;

    void send();

private:
    struct Call;   // the control and its one argument, made once
    std::unique_ptr<Call> m_call;
};

} // namespace crossingsetup
