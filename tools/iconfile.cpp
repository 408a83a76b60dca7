#include "tools/iconfile.h"

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace assetgen {

namespace {

constexpr int kLargestSide = 256;
constexpr int kHeaderBytes = 6;
constexpr int kEntryBytes = 16;
constexpr std::uint16_t kIconType = 1;
// The PNGs are 32-bit ARGB; the entry says so, as it would for a 32-bit bitmap.
constexpr std::uint16_t kBitsPerPixel = 32;

// Every number in the file is little-endian.
void put16(QByteArray& out, std::uint16_t value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void put32(QByteArray& out, std::uint32_t value)
{
    put16(out, std::uint16_t(value & 0xffff));
    put16(out, std::uint16_t(value >> 16));
}

} // namespace

QByteArray iconFile(const std::vector<IconImage>& images)
{
    if (images.empty())
        throw std::invalid_argument("an icon file needs at least one image");
    std::set<int> sides;
    for (const IconImage& image : images) {
        if (image.side < 1 || image.side > kLargestSide)
            throw std::invalid_argument("an icon image is 1 to 256 pixels square, not " + std::to_string(image.side));
        if (image.png.isEmpty())
            throw std::invalid_argument("the " + std::to_string(image.side) + " pixel icon image is empty");
        if (!sides.insert(image.side).second)
            throw std::invalid_argument("two icon images of " + std::to_string(image.side) + " pixels");
    }

    QByteArray out;
    put16(out, 0);
    put16(out, kIconType);
    put16(out, std::uint16_t(images.size()));
    std::uint32_t offset = kHeaderBytes + kEntryBytes * std::uint32_t(images.size());
    for (const IconImage& image : images) {
        // A side of 256 does not fit the byte: the file writes it as 0.
        const char side = char(image.side == kLargestSide ? 0 : image.side);
        out.append(side);
        out.append(side);
        out.append(char(0)); // no palette
        out.append(char(0));
        put16(out, 1); // colour planes
        put16(out, kBitsPerPixel);
        put32(out, std::uint32_t(image.png.size()));
        put32(out, offset);
        offset += std::uint32_t(image.png.size());
    }
    for (const IconImage& image : images)
        out.append(image.png);
    return out;
}

} // namespace assetgen
