#pragma once

#include "pad/padrect.h"
#include "pad/padscreenlayout.h"

#include <QPoint>
#include <QRect>

#include <cstdint>

namespace pad {

// The pad's rectangles as Qt's, and back: both are x, y, width, height in display pixels.
constexpr QRect toQRect(PadRect r)
{
    return QRect(r.x, r.y, r.w, r.h);
}

constexpr PadRect toPadRect(const QRect& r)
{
    return {std::int16_t(r.x()), std::int16_t(r.y()), std::int16_t(r.width()), std::int16_t(r.height())};
}

// Where a finger aims at a key: its rectangle's middle pixel.
constexpr QPoint centreOf(PadRect r)
{
    return QPoint(r.centreX(), r.centreY());
}

// A form element's inclusive bounds as a rectangle.
constexpr QRect toQRect(const PadScreenLayout::FormElement& element)
{
    return QRect(QPoint(element.x0, element.y0), QPoint(element.x1, element.y1));
}

} // namespace pad
