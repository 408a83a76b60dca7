#pragma once

// Windows only: the native bitmaps (HBITMAP) that the real pad control is sent for the picture
// table's handles, the adapter's bitmap hook. Each is made as a form's picture loading makes it:
// the picture's BMP bytes through OleLoadPicture, a device-dependent bitmap of the display's
// depth, owned by the IPicture kept here. It is made when a handle is first sent and made anew
// once the table's picture under it has changed (a Begin). A bitmap stays valid until its
// picture changes or this goes, so always until the call that sends it returns, nested calls
// from an event raised inside it included. Needs OLE on this thread. No <windows.h> here.

#include "pad/picturetable.h"

#include <cstdint>
#include <map>
#include <memory>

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
    struct Made;

    const pad::PictureTable& m_pictures;
    std::map<std::int32_t, std::unique_ptr<Made>> m_made;
};

} // namespace window
