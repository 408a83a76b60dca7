#include "pad/picturetable.h"

#include "pad/bitmapcodec.h"
#include "pad/padscreenlayout.h"

#include <QFile>

#include <QString>

#include <limits>
#include <stdexcept>
#include <string>

namespace pad {

namespace {

QImage whitePicture(const PadRect& rect)
{
    QImage picture(rect.w, rect.h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

bool isValuePicture(std::int32_t handle)
{
    return handle == PictureTable::kPNumbers || handle == PictureTable::kPName || handle == PictureTable::kInsurance;
}

} // namespace

QImage loadAsset(std::string_view name)
{
    const QString path = QStringLiteral(":/assets/") + QString::fromUtf8(name.data(), qsizetype(name.size()));
    QFile file(path);
    // A file that does not open and data that does not decode both leave a null image, so one
    // check covers both.
    const QImage image = file.open(QIODevice::ReadOnly) ? decodeBitmap(file.readAll()) : QImage();
    if (image.isNull())
        throw std::runtime_error("cannot load the built-in image " + std::string(name));
    return image;
}

PictureTable::PictureTable()
{
    m_pictures[kBackgroundScreen - 1] = loadAsset("background.bmp");
    m_pictures[kXMark - 1] = loadAsset("xmark.bmp");
    m_pictures[kLogoImage - 1] = loadAsset("logo.bmp");
    resetValuePictures();
}

const QImage* PictureTable::find(std::int32_t handle) const
{
    if (handle >= kFirstAdded) {
        const auto found = m_added.find(handle);
        return found == m_added.end() ? nullptr : &found->second;
    }
    if (handle < 1)
        return nullptr;
    return &m_pictures[std::size_t(handle - 1)];
}

std::int32_t PictureTable::add(QImage picture)
{
    if (picture.isNull())
        throw std::invalid_argument("a null picture cannot be added");
    std::int32_t handle = kFirstAdded;
    for (const auto& [taken, image] : m_added) {
        if (taken != handle)
            break;
        if (handle == std::numeric_limits<std::int32_t>::max())
            throw std::invalid_argument("no picture handle is free");
        ++handle;
    }
    m_added.emplace(handle, std::move(picture));
    return handle;
}

void PictureTable::remove(std::int32_t handle)
{
    if (m_added.erase(handle) == 0)
        throw std::invalid_argument("no added picture with handle " + std::to_string(handle));
}

void PictureTable::resetValuePictures()
{
    m_pictures[kPNumbers - 1] = whitePicture(PadScreenLayout::kNumberValue);
    m_pictures[kPName - 1] = whitePicture(PadScreenLayout::kNameValue);
    m_pictures[kInsurance - 1] = whitePicture(PadScreenLayout::kInsuranceValue);
}

void PictureTable::replace(std::int32_t handle, QImage picture)
{
    if (!isValuePicture(handle))
        throw std::invalid_argument("picture " + std::to_string(handle) + " is not a value picture");
    m_pictures[std::size_t(handle - 1)] = std::move(picture);
}

} // namespace pad
