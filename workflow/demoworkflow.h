#pragma once

// The pickup demo's workflow. The window owns one DemoWorkflow and calls its handlers on its
// own events: Load at start-up; the pad's events 10 and 11 arrive through PadControl. Every
// handler drives the pad only through PadControl, with coordinates from PadScreenLayout and
// pictures from the PictureTable, and reaches time, files and exit only through Platform.
//
// Flags are 16-bit integers: -1 true, 0 false.

#include "padcontrol.h"
#include "picturetable.h"
#include "platform.h"

#include <cstdint>
#include <string>

namespace workflow {

class DemoWorkflow {
public:
    static constexpr std::int16_t kTrue = -1;
    static constexpr std::int16_t kFalse = 0;

    DemoWorkflow(pad::PadControl& pad, pad::PictureTable& pictures, Platform& platform);

    // Start-up: resets the demo flags, configures the pad, defines the four touch keys, stores
    // the pickup form on the pad and shows it.
    void Load();

    // The demo state, read by the window and the tests.
    std::int16_t bEasyOffCaps = kFalse;
    std::int16_t bDeclineCounseling = kFalse;
    std::int16_t bClearPending = kFalse;
    std::string strNumber;
    std::string strName;
    std::string strInsurance;

private:
    pad::PadControl& m_pad;
    pad::PictureTable& m_pictures;
    Platform& m_platform;
};

} // namespace workflow
