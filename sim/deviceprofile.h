#pragma once

#include "pad/padscreenlayout.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sim {

// The simulated device described as data, in one place: what the model enforces, the view
// shows and the tests drive. Display size and key count come from the screen layout.
struct DeviceProfile {
    static constexpr int kWidth = pad::PadScreenLayout::kDisplayWidth;
    static constexpr int kHeight = pad::PadScreenLayout::kDisplayHeight;
    static constexpr int kKeyCount = pad::PadScreenLayout::kKeyCount;   // keys 0 .. kKeyCount - 1

    // The signature window captures ink only under this flag.
    static constexpr int kCaptureFlag = pad::PadScreenLayout::kSignatureWindowFlag;

    // Pressure is kept in thousandths, so the text form (three decimals) is exact.
    static constexpr int kPressureLevels = 1000;

    // Ink the device holds at most. Capture stops there, so whatever SignatureData reads out
    // it also accepts back: at most 26 bytes a point plus 9 a stroke stays below the text limit.
    static constexpr std::size_t kMaxInkPoints = 1'000'000;
    static constexpr std::size_t kMaxSignatureTextBytes = 64u << 20;   // 64 MiB
    static constexpr std::uint32_t kMaxStrokeMilliseconds = 2'147'483'647;

    // The font at power-on, read like any SetFont.
    static constexpr int kPowerOnFontHeight = 16;
    static constexpr int kPowerOnFontWidth = 10;
    static constexpr std::string_view kPowerOnFontFace = "Arial";
    // SetFont heights and widths beyond this many pixels are refused: twice the display.
    static constexpr int kMaxFontPixels = 2 * kHeight;
};

static_assert(DeviceProfile::kMaxInkPoints * (26 + 9) < DeviceProfile::kMaxSignatureTextBytes);

} // namespace sim
