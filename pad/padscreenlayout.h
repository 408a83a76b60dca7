#pragma once

#include "pad/padrect.h"

#include <array>
#include <cstdint>

namespace pad {

// Every coordinate of the pad screen in one place: the display, the four touch keys, the regions
// the workflow redraws, the places of the value pictures and marks, and the sizes of the carried
// images. Display pixels. The form's own elements are the generator's (tools/pickupformlayout.h).
struct PadScreenLayout {
    static constexpr std::int16_t kDisplayWidth = 320;
    static constexpr std::int16_t kDisplayHeight = 240;
    static constexpr PadRect kWholeDisplay{0, 0, kDisplayWidth, kDisplayHeight};

    // Touch keys, by the number the pad knows them by.
    static constexpr std::int16_t kKeyEasyOffCaps = 0;
    static constexpr std::int16_t kKeyDeclineCounseling = 1;
    static constexpr std::int16_t kKeyClear = 2;
    static constexpr std::int16_t kKeyOk = 3;
    static constexpr int kKeyCount = 4;
    static constexpr std::array<PadRect, kKeyCount> kKeyRects{{
        {7, 70, 25, 20},    // check box 1
        {7, 100, 25, 20},   // check box 2
        {30, 155, 40, 20},  // "Clear"
        {250, 155, 40, 20}, // "OK"
    }};

    // Both key captions and the signature box; copied back from the stored form by Clear.
    static constexpr PadRect kLowerArea{0, 150, 320, 90};
    static constexpr PadRect kClearFlashRect{32, 153, 37, 15};
    static constexpr PadRect kOkFlashRect{250, 153, 34, 15};

    // Where the X mark goes in each check box; also exactly what unchecking blanks.
    static constexpr PadRect kEasyOffCapsMark{11, 74, 14, 13};
    static constexpr PadRect kDeclineCounselingMark{11, 103, 14, 13};

    // The value pictures, each 9 pixels right of its label's last column. Begin draws them 13
    // high; the restore after the signing prompt draws them 12 high.
    static constexpr PadRect kNumberValue{97, 0, 60, 13};
    static constexpr PadRect kNameValue{37, 20, 105, 13};
    static constexpr PadRect kInsuranceValue{92, 42, 78, 13};
    static constexpr std::int16_t kRestoredValueHeight = 12;

    // Ink: the box the pad draws ink into, and the window in which it captures it (which reaches
    // past the display's right edge, as the device accepts).
    static constexpr PadRect kSignatureBox{3, 178, 309, 51};
    static constexpr std::int16_t kSignatureWindowFlag = 1;
    static constexpr PadRect kSignatureWindow{12, 176, 318, 55};

    // Display configuration: a leading 0, then three width and height pairs, the first being
    // the display size.
    static constexpr std::array<std::int16_t, 7> kDisplayConfiguration{0, 320, 240, 180, 120, 2050, 1520};

    // The digitiser's input rectangle, in its own units.
    static constexpr std::int16_t kInputLeft = 500;
    static constexpr std::int16_t kInputRight = 2600;
    static constexpr std::int16_t kInputTop = 500;
    static constexpr std::int16_t kInputBottom = 2100;
    static constexpr std::int16_t kInputWidth = kInputRight - kInputLeft;
    static constexpr std::int16_t kInputHeight = kInputBottom - kInputTop;

    // The completion screen.
    static constexpr std::int16_t kSummaryLineStep = 20;   // lines at y 0, 20, 40, 60, 80
    static constexpr PadRect kSummaryLogo{95, 120, 105, 30};
    static constexpr std::int16_t kThankYouX = 22;
    static constexpr std::int16_t kThankYouY = 180;
    static constexpr std::int16_t kPromptX = 10;
    static constexpr std::int16_t kPromptY = 110;

    // The carried images.
    static constexpr int kXMarkWidth = 14;
    static constexpr int kXMarkHeight = 13;
    static constexpr int kLogoWidth = 107;
    static constexpr int kLogoHeight = 32;
};

} // namespace pad
