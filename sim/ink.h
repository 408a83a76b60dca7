#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// One captured ink point.
struct InkPoint {
    std::int16_t x = 0;            // display pixels
    std::int16_t y = 0;
    std::uint16_t pressure = 0;    // thousandths: 0 .. DeviceProfile::kPressureLevels
    std::uint32_t time = 0;        // milliseconds since the stroke's first point

    friend bool operator==(const InkPoint&, const InkPoint&) = default;
};

// The pad's ink: every point in capture order, cut into strokes.
struct Ink {
    std::vector<InkPoint> points;
    std::vector<std::size_t> strokeStarts;   // index of each stroke's first point, ascending

    std::size_t strokeCount() const { return strokeStarts.size(); }
    // One past the last point of stroke s.
    std::size_t strokeEnd(std::size_t s) const { return s + 1 < strokeStarts.size() ? strokeStarts[s + 1] : points.size(); }
    bool empty() const { return points.empty(); }
    void clear()
    {
        points.clear();
        strokeStarts.clear();
    }

    friend bool operator==(const Ink&, const Ink&) = default;
};

} // namespace sim
