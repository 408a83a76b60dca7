#pragma once

#include <QByteArrayView>
#include <QImage>

namespace pad {

// Decodes an uncompressed Windows bitmap of 1, 8 or 24 bits per pixel, bottom-up or top-down,
// as the carried images are stored. Null for anything else or anything inconsistent. Our own
// small decoder spares start-up Qt's scan of its image-format plugins.
QImage decodeBitmap(QByteArrayView bytes);

} // namespace pad
