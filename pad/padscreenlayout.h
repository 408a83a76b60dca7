#pragma once

#include "pad/padrect.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace pad {

// Every coordinate of the pad screen in one place: the display, the four touch keys, the regions
// the workflow redraws, the places of the value pictures and marks, and the elements of the
// pickup form (what the asset generator draws and the asset tests check). Display pixels.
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

    // Elements of the pickup form: each lies within and touches all four of its inclusive bounds.
    enum class ElementKind { Label, BoldText, Logo, CheckBox, Outline, SmallX, DashedLine };
    struct FormElement {
        ElementKind kind;
        std::string_view text;   // for text elements
        int x0, x1, y0, y1;      // inclusive pixel bounds
    };
    static constexpr std::array<FormElement, 15> kFormElements{{
        {ElementKind::Label, "Prescription Number:", 3, 88, 3, 11},
        {ElementKind::Label, "Name:", 3, 28, 23, 29},
        {ElementKind::Label, "Insurance Provider:", 4, 83, 45, 51},
        {ElementKind::Logo, {}, 215, 310, 3, 28},
        {ElementKind::CheckBox, {}, 7, 27, 73, 88},
        {ElementKind::BoldText, "Easy-Off Caps", 33, 107, 77, 86},
        {ElementKind::CheckBox, {}, 7, 27, 102, 117},
        {ElementKind::BoldText, "Decline Counseling", 33, 137, 106, 115},
        {ElementKind::BoldText, "This certifies that I have read the insurance disclaimer", 6, 304, 126, 133},
        {ElementKind::BoldText, "and agree to all the terms stated.  Please sign below:", 6, 297, 140, 149},
        {ElementKind::BoldText, "Clear", 35, 62, 158, 165},
        {ElementKind::BoldText, "OK", 261, 274, 158, 165},
        {ElementKind::Outline, {}, 4, 312, 178, 229},
        {ElementKind::SmallX, {}, 6, 15, 200, 209},
        {ElementKind::DashedLine, {}, 20, 310, 210, 210},
    }};
    static constexpr int kDashCount = 18;
    static constexpr int kDashMinLength = 6;
    static constexpr int kDashMaxLength = 10;
    static constexpr int kDashMinGap = 6;
    static constexpr int kDashMaxGap = 9;

    // The carried images.
    static constexpr int kXMarkWidth = 14;
    static constexpr int kXMarkHeight = 13;
    static constexpr int kLogoWidth = 107;
    static constexpr int kLogoHeight = 32;
};

} // namespace pad
