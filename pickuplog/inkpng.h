#pragma once

// The signature's pictures as PNG, written here rather than through QImage's writer: the record
// is made at OK, and at the large picture's size Qt's writer took some 5 ms (zlib's fastest
// deflate alone nearly 1 ms) where this takes a tenth of one. The pictures are mostly white, so
// deflate of runs alone (matches at distance 1, the fixed codes) keeps them small; the output
// depends on the pixels alone, never on a library's version.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pickuplog {

// A greyscale PNG (0 black) whose row y is rowAt(y): the pixels packed at bitDepth (1, 2, 4 or
// 8) bits, most significant first. A row is asked for once, in order; what it points to need
// only last until the next call (so one buffer, or one white row, serves every row).
using PngRow = std::function<std::span<const unsigned char>(int y)>;
std::vector<unsigned char> greyscalePng(int width, int height, int bitDepth, const PngRow& rowAt);

} // namespace pickuplog
