#pragma once

#include <QPoint>
#include <QRect>

#include <array>
#include <string_view>

namespace assetgen {

// The pickup form that the generator draws into background.bmp and the asset tests check it by:
// each element lies within and touches all four of its inclusive bounds, in display pixels.
struct PickupFormLayout {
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
};

// A form element's inclusive bounds as a rectangle.
constexpr QRect toQRect(const PickupFormLayout::FormElement& element)
{
    return QRect(QPoint(element.x0, element.y0), QPoint(element.x1, element.y1));
}

} // namespace assetgen
