#pragma once

#include <QByteArrayView>
#include <QImage>

namespace pad {

// Decodes an uncompressed Windows bitmap of 1, 8 or 24 bits per pixel, bottom-up or top-down,
// as the carried images and the value images are stored. Null for anything else, and for a
// file whose size, header and pixel data do not agree to the byte. Our own small decoder also
// spares start-up Qt's scan of its image-format plugins.
QImage decodeBitmap(QByteArrayView bytes);

} // namespace pad
