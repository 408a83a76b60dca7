#pragma once

#include "pad/padrect.h"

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

} // namespace pad
