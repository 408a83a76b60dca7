#pragma once

// What an integrator switched on for the virtual pad (vpad/identity.h): each setting from the
// environment, else from the value of the same name under the control's key in
// HKEY_CURRENT_USER (an empty variable counts as none). Read when an object is made, so a host may change them between objects.

#include <optional>
#include <string>

namespace vpad {

struct Settings {
    std::optional<std::wstring> logPath;   // none: no log
    bool testClock = false;                // each pen sample 5 ms after the last
};

// A test clock is on for any value but an empty one, "0" or a DWORD 0.
Settings readSettings();

} // namespace vpad
