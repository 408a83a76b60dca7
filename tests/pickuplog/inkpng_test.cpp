/*
 * Encodes small grey pictures as PNG and reads them back through Qt, so an independent decoder
 * judges the output. Each case gives a width and a function for the grey of a pixel, chosen for
 * the lengths of its runs.
 */
#include "pickuplog/inkpng.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

// Rows whose runs fall on the encoder's edges: no run, runs of 1 to 3, runs just past a
// match's 258 bytes (a tail of 1 or 2 must not be left), a row that opens with the filter's 0.
struct PngCase {
    const char* name;
    int width;
    std::function<unsigned(int x, int y)> grey;   // 0..255
};

class GreyscalePng : public testing::TestWithParam<PngCase> {};

TEST_P(GreyscalePng, ReadsBackToTheSamePixels)
{
    const PngCase& c = GetParam();
    constexpr int kHeight = 5;
    std::vector<unsigned char> row(std::size_t(c.width));
    // The callback fills one shared buffer and hands out a view of it, so a row is valid only
    // until the next one is asked for.
    const std::vector<unsigned char> png = pickuplog::greyscalePng(c.width, kHeight, 8, [&](int y) {
        for (int x = 0; x < c.width; ++x)
            row[std::size_t(x)] = static_cast<unsigned char>(c.grey(x, y));
        return std::span<const unsigned char>(row);
    });
    // Brought to one byte a pixel, so that a scan line can be indexed by x.
    const QImage image = QImage::fromData(png.data(), int(png.size()), "PNG").convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(image.size(), QSize(c.width, kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(image.constScanLine(y)[x], c.grey(x, y)) << "at " << x << "," << y;
}

// After one white byte written as it is, 259 leaves exactly one match of 258, while 260 and 261
// leave 1 and 2 bytes more, too few for a match, which needs 3. 518 is 1 + 2 * 258 + 1, the same
// short tail after two full matches.
INSTANTIATE_TEST_SUITE_P(Rows, GreyscalePng,
    testing::Values(
        PngCase{"onePixel", 1, [](int, int y) { return unsigned(y * 60); }},
        PngCase{"noRuns", 300, [](int x, int y) { return unsigned(x + y) % 256; }},
        PngCase{"shortRuns", 97, [](int x, int y) { return unsigned(x / (1 + y % 4)) % 2 * 255; }},
        PngCase{"openingZeros", 40, [](int x, int) { return x < 10 ? 0u : 200u; }},
        PngCase{"white259", 259, [](int, int) { return 255u; }},
        PngCase{"white260", 260, [](int, int) { return 255u; }},
        PngCase{"white261", 261, [](int, int) { return 255u; }},
        PngCase{"white518", 518, [](int, int) { return 255u; }},
        PngCase{"runsOfEveryLength", 1200, [](int x, int y) { return unsigned(x * x / (600 + y)) % 2 * 255; }}),
    [](const testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

TEST(GreyscalePngRows, ARowOfTheWrongWidthIsRefused)
{
    // 80 pixels of one bit need 10 bytes a row, and this one has 9.
    const std::vector<unsigned char> row(9, 0);
    EXPECT_THROW(pickuplog::greyscalePng(80, 2, 1, [&](int) { return std::span<const unsigned char>(row); }),
                 std::invalid_argument);
}

} // namespace
