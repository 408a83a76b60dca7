#pragma once

#include <QImage>
#include <QSize>

namespace assetgen {

// The Brenlow brand mark: a rounded badge with a white cross, then the word "Brenlow" over a
// spaced-out "PHARMACY". It fills size exactly (the badge is size.height() square and touches
// the top, bottom and left, the word ends on the right edge). Drawn without antialiasing and in
// colours that are white or well below mid grey, so that a one-bit reduction keeps every shape:
// the form carries that reduction, the colour logo the mark itself.
QImage drawBrandMark(QSize size);

// LogoImage: the mark in colour on white, centred in the top-left part the pad shows.
QImage drawLogoImage();

} // namespace assetgen
