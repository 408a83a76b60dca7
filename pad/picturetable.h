#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

namespace pad {

// The picture store: pictures by the I4 handle that DrawBitmap passes. Handles are fixed, so
// every trace is repeatable: the three carried images, then the three value pictures, which
// exist white (at the size the pad receives) from the start and which each Begin replaces in
// place. The desktop program's table never grows; the pad service adds pictures of its own and
// of its pages under handles from kFirstAdded up, and frees them again.
class PictureTable {
public:
    static constexpr std::int32_t kBackgroundScreen = 1;
    static constexpr std::int32_t kXMark = 2;
    static constexpr std::int32_t kLogoImage = 3;
    static constexpr std::int32_t kPNumbers = 4;
    static constexpr std::int32_t kPName = 5;
    static constexpr std::int32_t kInsurance = 6;
    static constexpr std::int32_t kFirstAdded = 7;

    // Loads the carried images from the compiled-in resources; throws std::runtime_error,
    // naming the image, if one is missing or unreadable.
    PictureTable();

    // Null when the handle names no picture.
    const QImage* find(std::int32_t handle) const;

    // Replaces one of the three value pictures; throws std::invalid_argument for other handles.
    void replace(std::int32_t handle, QImage picture);

    // Adds a picture under the lowest free handle from kFirstAdded up, and returns that handle;
    // throws std::invalid_argument for a null picture.
    std::int32_t add(QImage picture);
    // Frees an added picture; throws std::invalid_argument for a handle that names none.
    void remove(std::int32_t handle);
    // The three value pictures white again, as at the start.
    void resetValuePictures();

private:
    std::array<QImage, 6> m_pictures;
    std::map<std::int32_t, QImage> m_added;   // a node's place never moves: find()'s pointer stays good
};

// One carried image from the resources (":/assets/NAME"); throws std::runtime_error if absent.
QImage loadAsset(std::string_view name);

} // namespace pad
