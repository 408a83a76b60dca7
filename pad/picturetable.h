#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <string_view>

namespace pad {

// The picture store: pictures by the I4 handle that DrawBitmap passes. Handles are fixed, so
// every trace is repeatable: the three carried images, then the three value pictures, which
// exist white (at the size the pad receives) from the start and which each Begin replaces in
// place. The table never grows.
class PictureTable {
public:
    static constexpr std::int32_t kBackgroundScreen = 1;
    static constexpr std::int32_t kXMark = 2;
    static constexpr std::int32_t kLogoImage = 3;
    static constexpr std::int32_t kPNumbers = 4;
    static constexpr std::int32_t kPName = 5;
    static constexpr std::int32_t kInsurance = 6;

    // Loads the carried images from the compiled-in resources; throws std::runtime_error,
    // naming the image, if one is missing or unreadable.
    PictureTable();

    // Null when the handle names no picture.
    const QImage* find(std::int32_t handle) const;

    // Replaces one of the three value pictures; throws std::invalid_argument for other handles.
    void replace(std::int32_t handle, QImage picture);

private:
    std::array<QImage, 6> m_pictures;
};

// One carried image from the resources (":/assets/NAME"); throws std::runtime_error if absent.
QImage loadAsset(std::string_view name);

} // namespace pad
