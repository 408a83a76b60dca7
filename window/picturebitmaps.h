#pragma once

// Windows only: the native bitmaps (HBITMAP) that the real pad control is sent for the picture
// table's handles, the adapter's bitmap hook. Each is a 32-bit top-down DIB section holding the
// picture's pixels as they are (a one-bit picture in black and white), made when a handle is
// first sent and made anew once the table's picture under it has changed (a Begin). A bitmap
// stays valid until its picture changes or this goes, so always until the call that sends it
// returns, nested calls from an event raised inside it included. No <windows.h> here.

#include "pad/picturetable.h"

#include <cstdint>
#include <map>

namespace window {

class PictureBitmaps {
public:
    explicit PictureBitmaps(const pad::PictureTable& pictures);
    ~PictureBitmaps();
    PictureBitmaps(const PictureBitmaps&) = delete;
    PictureBitmaps& operator=(const PictureBitmaps&) = delete;

    // The HBITMAP for a table handle; null when the handle names no picture. Throws
    // std::runtime_error, naming the handle, when the system makes no bitmap.
    void* bitmapFor(std::int32_t handle);

private:
    struct Made {
        void* bitmap = nullptr;
        qint64 picture = 0;   // the QImage's cacheKey it was made from
    };

    const pad::PictureTable& m_pictures;
    std::map<std::int32_t, Made> m_made;
};

} // namespace window
