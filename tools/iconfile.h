#pragma once

#include <QByteArray>

#include <vector>

namespace assetgen {

// One image of an icon file: a square side in pixels and the image as PNG bytes.
struct IconImage {
    int side = 0;
    QByteArray png;
};

// An icon file (.ico) holding the images in the order given, each stored as the PNG it is:
// Windows reads PNG images in an icon at every size, and they keep the file small. Throws
// std::invalid_argument for no image, a side outside 1 to 256, an empty PNG, or two images of
// one side (Windows would show only one of them).
QByteArray iconFile(const std::vector<IconImage>& images);

} // namespace assetgen
