#include "window/picturebitmaps.h"

#include "files/systemerror.h"
#include "win/comerror.h"

#include <QBuffer>
#include <QByteArray>

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <wrl/client.h>

#include <cstring>
#include <stdexcept>
#include <string>

using Microsoft::WRL::ComPtr;

namespace window {

namespace {

// The picture as a form's picture loading makes it: its BMP file's bytes through
// OleLoadPicture, which gives a device-dependent bitmap of the display's depth.
ComPtr<IPicture> loadPicture(const QImage& picture, std::int32_t handle)
{
    const std::string named = "cannot make a native bitmap of the picture with handle " + std::to_string(handle) + " ("
                            + std::to_string(picture.width()) + " x " + std::to_string(picture.height()) + "): ";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP") || bytes.isEmpty())
        throw std::runtime_error(named + "it cannot be written as a BMP");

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
    if (FAILED(hr) || !loaded)
        throw std::runtime_error(named + "OleLoadPicture: " + win::describeHResult(FAILED(hr) ? hr : E_POINTER));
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
