#pragma once

#include "pad/padrect.h"
#include "pad/padscreenlayout.h"

#include <QPoint>
#include <QRect>

namespace pad {

// The pad's rectangles as Qt's: both are x, y, width, height in display pixels.
constexpr QRect toQRect(PadRect r)
{
    return QRect(r.x, r.y, r.w, r.h);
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
