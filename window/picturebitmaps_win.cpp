#include "window/picturebitmaps.h"

#include "files/systemerror.h"
#include "win/comerror.h"

#include <QBuffer>
#include <QByteArray>

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

using Microsoft::WRL::ComPtr;

namespace window {

namespace {

// A bitmap of the system holds at most this many bytes, and OleLoadPicture takes the size of
// what it reads as a LONG. Past the one it answers "Call failed", given a BMP past the other (its
// size wrapped) "Out of memory": neither names the picture's size or the limit.
constexpr std::uint64_t kLargestBitmapBytes = std::numeric_limits<LONG>::max();

int displayDepth()
{
    const HDC screen = GetDC(nullptr);
    if (!screen)
        return 32;
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return depth;
}

// The picture as a form's picture loading makes it: its BMP file's bytes through
// OleLoadPicture, which gives a device-dependent bitmap of the display's depth.
ComPtr<IPicture> loadPicture(const QImage& picture, std::int32_t handle)
{
    const std::string named = "cannot make a native bitmap of the picture with handle " + std::to_string(handle) + " ("
                            + std::to_string(picture.width()) + " x " + std::to_string(picture.height()) + "): ";
    // A device bitmap's rows are whole 16-bit words. Refused before anything is made of it.
    const int depth = displayDepth();
    const std::uint64_t deviceBytes = (std::uint64_t(picture.width()) * std::uint64_t(depth) + 15) / 16 * 2
                                    * std::uint64_t(picture.height());
    if (deviceBytes > kLargestBitmapBytes)
        throw std::runtime_error(named + "at the display's " + std::to_string(depth) + " bits a pixel it takes "
                                 + std::to_string(deviceBytes) + " bytes, more than the " + std::to_string(kLargestBitmapBytes)
                                 + " a bitmap of the system holds");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP") || bytes.isEmpty())
        throw std::runtime_error(named + "it cannot be written as a BMP");
    if (std::uint64_t(bytes.size()) > kLargestBitmapBytes)
        throw std::runtime_error(named + "its BMP of " + std::to_string(bytes.size()) + " bytes is more than the "
                                 + std::to_string(kLargestBitmapBytes) + " OleLoadPicture reads");

    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(bytes.size()));
    if (!memory)
        throw std::runtime_error(named + files::describeSystemError(GetLastError()));
    void* const place = GlobalLock(memory);
    if (!place) {
        const DWORD error = GetLastError();
        GlobalFree(memory);
        throw std::runtime_error(named + files::describeSystemError(error));
    }
    std::memcpy(place, bytes.constData(), std::size_t(bytes.size()));
    GlobalUnlock(memory);
    ComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(memory, TRUE, &stream);   // the stream frees the memory
    if (FAILED(hr)) {
        GlobalFree(memory);
        throw std::runtime_error(named + win::describeHResult(hr));
    }
    ComPtr<IPicture> loaded;
    hr = OleLoadPicture(stream.Get(), LONG(bytes.size()), FALSE, IID_IPicture, reinterpret_cast<void**>(loaded.GetAddressOf()));
    // The system's answer says little of why ("Call failed"): the bitmap's size says the rest.
    if (FAILED(hr) || !loaded)
        throw std::runtime_error(named + "OleLoadPicture: " + win::describeHResult(FAILED(hr) ? hr : E_POINTER)
                                 + " (at the display's " + std::to_string(depth) + " bits a pixel it takes "
                                 + std::to_string(deviceBytes) + " bytes)");
    OLE_HANDLE native = 0;
    SHORT type = PICTYPE_UNINITIALIZED;
    if (FAILED(loaded->get_Type(&type)) || type != PICTYPE_BITMAP || FAILED(loaded->get_Handle(&native)) || !native)
        throw std::runtime_error(named + "OleLoadPicture gave no bitmap");
    return loaded;
}

void* handleOf(IPicture* picture)
{
    OLE_HANDLE native = 0;
    picture->get_Handle(&native);
    // An OLE_HANDLE is the GDI handle's 32 bits, which a 64-bit process sign-extends.
    return reinterpret_cast<void*>(static_cast<INT_PTR>(static_cast<LONG>(native)));
}

} // namespace

struct PictureBitmaps::Made {
    ComPtr<IPicture> picture;   // owns the bitmap: releasing it deletes the handle
    qint64 cacheKey = 0;        // the QImage's it was made from
};

PictureBitmaps::PictureBitmaps(const pad::PictureTable& pictures)
    : m_pictures(pictures)
{
}

PictureBitmaps::~PictureBitmaps() = default;

void* PictureBitmaps::bitmapFor(std::int32_t handle)
{
    // A picture freed since (a page's, in the pad service) takes its bitmap with it: no call that
    // was given that bitmap is still running.
    std::erase_if(m_made, [this](const auto& made) { return !m_pictures.find(made.first); });
    const QImage* picture = m_pictures.find(handle);
    if (!picture)
        return nullptr;
    const auto found = m_made.find(handle);
    if (found != m_made.end() && found->second->cacheKey == picture->cacheKey())
        return handleOf(found->second->picture.Get());
    auto made = std::make_unique<Made>(Made{loadPicture(*picture, handle), picture->cacheKey()});
    void* const native = handleOf(made->picture.Get());
    // The old one was sent for the picture this Begin replaced; its calls have all returned.
    m_made[handle] = std::move(made);
    return native;
}

} // namespace window
