#pragma once

#include <QImage>

namespace sim {

// Reduces a picture of any format to the pad's one bit (OneBitSurface::blankImage's layout) at
// its own size. A grey picture is thresholded at mid grey; a picture with any colour in it
// (the logo) gets an 8 x 8 ordered dither anchored at the picture's top-left, so the same
// picture always reduces to the same bits. Transparency is taken over white.
QImage reduceToOneBit(const QImage& picture);

} // namespace sim
