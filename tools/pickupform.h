#pragma once

#include <QImage>

namespace assetgen {

// BackgroundScreen: the pickup form, every element of PickupFormLayout::kFormElements inside its
// inclusive bounds and touching all four, black on white (Format_RGB32, to be stored at one bit).
// Throws std::runtime_error naming the element when a drawing comes out of its bounds, so a
// changed font never yields a quietly wrong form.
QImage drawPickupForm();

// XMark: the check mark that the workflow draws into a check box.
QImage drawXMark();

} // namespace assetgen
