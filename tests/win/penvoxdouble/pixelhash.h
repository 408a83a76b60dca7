#pragma once

#include <cstddef>
#include <cstdint>

namespace penvoxdouble {

// FNV-1a over the blue, green and red bytes of 32-bit pixels (the fourth byte left out, which
// GDI does not promise to keep), rows top first: what the double learns of a bitmap, and what a
// test computes of the pattern it made.
inline std::uint64_t pixelHash(const std::uint8_t* pixels, std::size_t count)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < count; ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            hash ^= pixels[4 * i + channel];
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

} // namespace penvoxdouble
