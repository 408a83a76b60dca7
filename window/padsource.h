#pragma once

#include <string>

namespace window {

// Which pad a program's pickups come from, as the pad assembly knows it and a signed pickup's
// record names it.
struct PadSource {
    enum class Kind {
        Simulated,   // the simulated pad, in process
        Virtual,     // our virtual pad, the registered control known by its class
        Control,     // another registered control
    };
    Kind kind = Kind::Simulated;
    std::string progId;   // the control's ProgID; empty on the simulated pad
};

} // namespace window
