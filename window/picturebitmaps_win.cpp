#include "window/picturebitmaps.h"

#include "files/systemerror.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace window {

namespace {

// A top-down 32-bit DIB section: QImage's RGB32 rows are the same bytes (blue, green, red, one
// unused), row by row, and neither pads a row of 32-bit pixels.
HBITMAP dibSectionOf(const QImage& picture, std::int32_t handle)
{
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = pixels.width();
    format.bmiHeader.biHeight = -pixels.height();
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        const DWORD error = GetLastError();
        throw std::runtime_error("cannot make a native bitmap of the picture with handle " + std::to_string(handle) + " ("
                                 + std::to_string(pixels.width()) + " x " + std::to_string(pixels.height())
                                 + "): " + files::describeSystemError(error));
    }
    const std::size_t row = std::size_t(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(static_cast<unsigned char*>(bits) + row * std::size_t(y), pixels.constScanLine(y), row);
    // The control may read the bits through GDI at once.
    GdiFlush();
    return bitmap;
}

} // namespace

PictureBitmaps::PictureBitmaps(const pad::PictureTable& pictures)
    : m_pictures(pictures)
{
}

PictureBitmaps::~PictureBitmaps()
{
    for (auto& [handle, made] : m_made)
        DeleteObject(static_cast<HBITMAP>(made.bitmap));
}

void* PictureBitmaps::bitmapFor(std::int32_t handle)
{
    const QImage* picture = m_pictures.find(handle);
    if (!picture)
        return nullptr;
    const auto found = m_made.find(handle);
    if (found != m_made.end() && found->second.picture == picture->cacheKey())
        return found->second.bitmap;
    const HBITMAP bitmap = dibSectionOf(*picture, handle);
    // The old one was sent for the picture this Begin replaced; its calls have all returned.
    if (found != m_made.end())
        DeleteObject(static_cast<HBITMAP>(found->second.bitmap));
    m_made[handle] = Made{bitmap, picture->cacheKey()};
    return bitmap;
}

} // namespace window
