#pragma once

#include <cstdint>

namespace pad {

// A rectangle in display pixels: origin top left, x right, y down.
struct PadRect {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t w = 0;
    std::int16_t h = 0;

    constexpr int right() const { return x + w; }    // one past the last column
    constexpr int bottom() const { return y + h; }   // one past the last row
    // The middle pixel (rounded towards the top left): where a finger aims at a key.
    constexpr int centreX() const { return x + w / 2; }
    constexpr int centreY() const { return y + h / 2; }
    friend constexpr bool operator==(const PadRect&, const PadRect&) = default;
};

} // namespace pad
