#pragma once

// The ink of a pickup in the forms the log and pickup-log give it: decoded from the simulated
// pad's own ink text (sim::SignatureData's format), drawn as PNG pictures, and written as SVG
// and W3C InkML. Everything reads the text alone.

#include "pickuplog/pickuprecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pickuplog {

// The units as UTF-16, lossless, from the seam's WTF-8 text and back. unitsOfWtf8 throws
// std::invalid_argument for text that is not WTF-8 (it is never replaced).
std::vector<std::uint16_t> unitsOfWtf8(std::string_view text);
std::string wtf8OfUnits(const std::vector<std::uint16_t>& units);

// The ink decoded with its two pictures where the text is the simulated pad's format; nullopt
// for any other text (a control's own format).
std::optional<DecodedInk> decodeInk(std::string_view inkText);

// The exports of pickup-log (text of the files, UTF-8). Throw std::invalid_argument for ink
// text that is not the simulated pad's format.
std::string inkSvg(std::string_view inkText);
std::string inkInkml(std::string_view inkText);

} // namespace pickuplog
