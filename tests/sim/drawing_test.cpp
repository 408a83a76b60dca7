/*
 * Drives a PadControl and reads back, pixel by pixel, what it leaves on the visible display or in
 * the background store. A Device bundles the control, the pad it draws on and the picture table it
 * draws from, so a test puts its picture into the table first, draws it by its id, then inspects
 * the pad. A new Device has a white display, and drawing accumulates on it. Tests that must see
 * white being drawn therefore invert the display to black first, and table-driven tests build a
 * new Device for each row.
 */
#include "tests/sim/simfixture.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

using pad::PadControl;
using pad::PadRect;
using pad::PadScreenLayout;
using pad::PictureTable;
using simtest::art;
using pad::blackBounds;
using simtest::blackCount;
using simtest::Device;
using simtest::isBlack;
using simtest::kDisplay;
using simtest::kDisplayPixels;

namespace {

struct RegionCase {
    const char* name;
    // Given as x, y, width, height before clipping, so it may start off the display or have a zero
    // or negative size.
    PadRect rect;
    QRect expected;   // what turns black, already clipped
};

// Inverting a white display shows exactly the clipped rectangle; the byte-boundary rows catch
// mask faults, the edge rows clipping faults.
const RegionCase kRegions[] = {
    {"inside", {10, 10, 5, 4}, QRect(10, 10, 5, 4)},
    {"single pixel at origin", {0, 0, 1, 1}, QRect(0, 0, 1, 1)},
    {"last pixel", {319, 239, 1, 1}, QRect(319, 239, 1, 1)},
    {"within one byte", {9, 3, 5, 1}, QRect(9, 3, 5, 1)},
    {"across bytes", {7, 3, 10, 2}, QRect(7, 3, 10, 2)},
    {"whole bytes", {8, 3, 16, 1}, QRect(8, 3, 16, 1)},
    {"past the left edge", {-3, 5, 6, 2}, QRect(0, 5, 3, 2)},
    {"past the top edge", {5, -3, 2, 6}, QRect(5, 0, 2, 3)},
    {"past the right edge", {318, 5, 10, 2}, QRect(318, 5, 2, 2)},
    {"past the bottom edge", {5, 238, 2, 10}, QRect(5, 238, 2, 2)},
    {"huge", {-100, -100, 32767, 32767}, QRect(0, 0, 320, 240)},
    {"start-up signature window", {12, 176, 318, 55}, QRect(12, 176, 308, 55)},
    {"wholly right", {320, 0, 5, 5}, QRect()},
    {"wholly left", {-10, 0, 10, 5}, QRect()},
    {"wholly below", {0, 240, 5, 5}, QRect()},
    {"negative width", {10, 10, -5, 5}, QRect()},
    {"zero height", {10, 10, 5, 0}, QRect()},
    {"most negative", {-32768, -32768, -32768, -32768}, QRect()},
};

// The row {318, 5, 10, 2} asks for columns 318 to 327, of which only 318 and 319 exist, so the
// expected result is a 2 x 2 block and four black pixels.
TEST(UpdateRegion, InvertTouchesExactlyTheClippedRectangle)
{
    for (const RegionCase& row : kRegions) {
        SCOPED_TRACE(row.name);
        // Inversion toggles, so pixels left black by an earlier row would turn white again where
        // two rectangles overlap.
        Device d;
        d.control.UpdateRegion(PadControl::kRegionInvert, row.rect);
        EXPECT_EQ(blackBounds(d.pad.display()), row.expected);
        // The bounds alone would also match a rectangle with holes in it; the count rules that
        // out. For rows that expect nothing, QRect() has width and height 0, so the count must be
        // 0 too.
        EXPECT_EQ(blackCount(d.pad.display()), row.expected.width() * row.expected.height());
    }
}

TEST(UpdateRegion, InvertTwiceRestoresAndBlankWhitens)
{
    Device d;
    // Starting from black makes the later blanking visible, and the pair of inversions after it
    // must cancel out to leave every pixel black.
    d.control.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kWholeDisplay);
    d.control.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kClearFlashRect);
    d.control.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kClearFlashRect);
    EXPECT_EQ(blackCount(d.pad.display()), kDisplayPixels);
    // Reaching past the bottom right corner: only its 20 x 10 pixels on the display whiten.
    d.control.UpdateRegion(PadControl::kRegionBlank, {300, 230, 100, 100});
    EXPECT_EQ(blackCount(d.pad.display()), kDisplayPixels - 20 * 10);
    // The count would not notice a rectangle of the right size in the wrong place, so the first
    // whitened pixel and its left neighbour pin the edge.
    EXPECT_FALSE(isBlack(d.pad.display(), 300, 230));
    EXPECT_TRUE(isBlack(d.pad.display(), 299, 230));
}

TEST(UpdateRegion, FromStoreCopiesOnlyTheRectangle)
{
    Device d;
    // Only the store receives the form here; the display gets its pixels later, through the region
    // update.
    d.control.DrawBitmap(PadControl::kBackgroundStore, PadControl::kBitmapCopy, PadScreenLayout::kWholeDisplay, PictureTable::kBackgroundScreen);
    EXPECT_EQ(blackCount(d.pad.display()), 0) << "the store is not the display";
    d.control.UpdateRegion(PadControl::kRegionFromStore, PadScreenLayout::kLowerArea);
    const QImage& store = d.pad.backgroundStore();
    const QRect lower = pad::toQRect(PadScreenLayout::kLowerArea);
    // One comparison covers both sides of the edge: inside the lower area the display must equal
    // the store, and outside it must still be white even where the store is black.
    for (int y = 0; y < kDisplay.height(); ++y)
        for (int x = 0; x < kDisplay.width(); ++x)
            ASSERT_EQ(isBlack(d.pad.display(), x, y), lower.contains(x, y) && isBlack(store, x, y)) << x << "," << y;
}

// A 10 x 6 grey picture: black where (x + 2y) % 3 == 0, so every crop and shift shows.
QImage testPicture()
{
    QImage picture(10, 6, QImage::Format_RGB32);
    // Row 0 is black at x = 0, 3, 6, 9, row 1 at 1, 4, 7 and row 2 at 2, 5, 8; then the rows
    // repeat. A shift by one or two pixels in either direction therefore changes the pattern.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixel(x, y, (x + 2 * y) % 3 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return picture;
}

struct BitmapCase {
    const char* name;
    std::int16_t mode;
    // The corner places the picture's top left pixel; the size only limits how much of the picture
    // is drawn.
    PadRect rect;
};

// The far-off row has its bottom edge at 32767 + 32767 = 65534, which a signed 16-bit sum would
// wrap to -2, so it checks that clipping does its sums in a wider type.
const BitmapCase kBitmaps[] = {
    {"copy inside", PadControl::kBitmapCopy, {5, 5, 10, 6}},
    {"copy unaligned", PadControl::kBitmapCopy, {13, 2, 10, 6}},
    {"copy cropped", PadControl::kBitmapCopy, {5, 5, 4, 3}},
    {"copy larger than the picture", PadControl::kBitmapCopy, {5, 5, 100, 100}},
    {"copy past the left and top", PadControl::kBitmapCopy, {-3, -2, 10, 6}},
    {"copy past the right and bottom", PadControl::kBitmapCopy, {315, 236, 10, 6}},
    {"copy wholly off", PadControl::kBitmapCopy, {-20, 0, 10, 6}},
    {"copy far off", PadControl::kBitmapCopy, {-32768, 32767, 32767, 32767}},
    {"black only inside", PadControl::kBitmapBlackOnly, {5, 5, 10, 6}},
    {"black only unaligned", PadControl::kBitmapBlackOnly, {13, 2, 10, 6}},
    {"black only past the left", PadControl::kBitmapBlackOnly, {-3, 0, 10, 6}},
    {"black only past the right and bottom", PadControl::kBitmapBlackOnly, {315, 236, 10, 6}},
};

// Against a display half black (columns from 16 on), so mode 3 shows that white pixels leave
// the display alone and mode 2 that they whiten it; each pixel is checked against the
// picture pixel the rectangle puts there.
TEST(DrawBitmap, CropsNeverScalesClipsAndMode3DrawsOnlyBlack)
{
    const QImage picture = testPicture();
    for (const BitmapCase& row : kBitmaps) {
        SCOPED_TRACE(row.name);
        Device d;
        d.pictures.replace(PictureTable::kPNumbers, picture);
        d.control.UpdateRegion(PadControl::kRegionInvert, {16, 0, 320, 240});
        // A deep copy, so that the drawing below cannot change the state it is compared with.
        const QImage before = d.pad.display().copy();
        d.control.DrawBitmap(PadControl::kVisibleDisplay, row.mode, row.rect, PictureTable::kPNumbers);
        const QImage& after = d.pad.display();
        for (int y = 0; y < kDisplay.height(); ++y) {
            for (int x = 0; x < kDisplay.width(); ++x) {
                // Turns a display position into a picture position. With the rectangle at (-3,
                // -2), display pixel (0, 0) shows picture pixel (3, 2), so clipping must skip
                // picture pixels and not move the picture.
                const int px = x - row.rect.x;
                const int py = y - row.rect.y;
                // The smaller of rectangle and picture decides: a width of 4 crops after picture
                // column 3, while a width of 100 still ends at column 9 and leaves the display
                // beyond it unchanged.
                const bool covered = px >= 0 && py >= 0 && px < std::min<int>(row.rect.w, 10) && py < std::min<int>(row.rect.h, 6);
                bool expected = isBlack(before, x, y);
                if (covered) {
                    // pad::isBlack judges a colour; the unqualified isBlack takes an image and a
                    // position.
                    const bool pictureBlack = pad::isBlack(picture.pixel(px, py));
                    expected = row.mode == PadControl::kBitmapCopy ? pictureBlack : (expected || pictureBlack);
                }
                ASSERT_EQ(isBlack(after, x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(DrawBitmap, IntoTheStoreLeavesTheDisplay)
{
    Device d;
    d.pictures.replace(PictureTable::kPNumbers, testPicture());
    d.control.DrawBitmap(PadControl::kBackgroundStore, PadControl::kBitmapCopy, {0, 0, 10, 6}, PictureTable::kPNumbers);
    EXPECT_EQ(blackCount(d.pad.display()), 0);
    // In this text form # is a black pixel and each row ends in a newline; the two rows are the
    // first two of the test picture.
    EXPECT_EQ(art(d.pad.backgroundStore(), QRect(0, 0, 10, 2)), "#..#..#..#\n.#..#..#..\n");
}

TEST(DrawBitmap, ThresholdsGreyAtMidGrey)
{
    // The two middle greys sit on either side of the limit: 127 must come out black and 128 white.
    QImage grey(4, 1, QImage::Format_RGB32);
    grey.setPixel(0, 0, qRgb(127, 127, 127));
    grey.setPixel(1, 0, qRgb(128, 128, 128));
    grey.setPixel(2, 0, qRgb(0, 0, 0));
    grey.setPixel(3, 0, qRgb(255, 255, 255));
    Device d;
    d.pictures.replace(PictureTable::kPNumbers, grey);
    d.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, {0, 0, 4, 1}, PictureTable::kPNumbers);
    EXPECT_EQ(art(d.pad.display(), QRect(0, 0, 4, 1)), "#.#.\n");
}

TEST(DrawBitmap, DithersColourInAnOrderedRepeatingPattern)
{
    // An even colour: an eight-pixel period, and about as much white as the colour's grey.
    QImage colour(16, 16, QImage::Format_RGB32);
    colour.fill(qRgb(200, 60, 60));
    Device d;
    d.pictures.replace(PictureTable::kPNumbers, colour);
    d.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, {0, 0, 16, 16}, PictureTable::kPNumbers);
    const QImage& shown = d.pad.display();
    // Compares the first 8 x 8 block with the one diagonally below it, so the pattern must depend
    // on position and not on neighbouring pixels' results.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(isBlack(shown, x, y), isBlack(shown, x + 8, y + 8));
    const int white = 64 - blackCount(shown, QRect(0, 0, 8, 8));
    // The grey of this colour is 108, and 64 * 108 / 255 is about 27.1, so 27 or 28 white pixels
    // in the block pass.
    EXPECT_NEAR(white, 64.0 * qGray(qRgb(200, 60, 60)) / 255.0, 1.0);

    // Black and white stay themselves, colour or not.
    QImage twoTone(2, 1, QImage::Format_RGB32);
    twoTone.setPixel(0, 0, qRgb(0, 0, 0));
    // The red pixel makes the picture a coloured one, while the 1 x 1 rectangle below crops it
    // away, leaving the black pixel to be checked.
    twoTone.setPixel(1, 0, qRgb(255, 0, 0));
    d.pictures.replace(PictureTable::kPName, twoTone);
    d.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, {100, 100, 1, 1}, PictureTable::kPName);
    // The reference taken before this second drawing must still be the live display for this to
    // see the new pixel.
    EXPECT_TRUE(isBlack(shown, 100, 100));
}

// The reduction reads each pixel format on its own path; a picture means the same whatever
// format holds it. Translucent pixels lie over white; RGB32's unused byte is no alpha.
TEST(DrawBitmap, ReadsEveryPictureFormatAlike)
{
    QImage reference(16, 3, QImage::Format_RGB32);
    for (int x = 0; x < 16; ++x) {
        reference.setPixel(x, 0, x % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        // A ramp in steps of 17: x = 7 gives 119 and turns black, x = 8 gives 136 and turns white,
        // hence eight of each in the expected text.
        reference.setPixel(x, 1, qRgb(x * 17, x * 17, x * 17));
        reference.setPixel(x, 2, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    QImage translucent(16, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 16; ++x)
            translucent.setPixel(x, y, reference.pixel(x, y));
    // The colour under the zero alpha is black, so a reader that ignored alpha would turn the
    // whole of row 2 black.
    for (int x = 0; x < 16; x += 2)
        translucent.setPixel(x, 2, qRgba(0, 0, 0, 0));   // clear over white: white, as the reference
    // A reader that took the cleared top byte for alpha would see a fully clear picture and draw
    // it all white.
    QImage noAlphaByte = reference.copy();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 16; ++x)
            reinterpret_cast<QRgb*>(noAlphaByte.scanLine(y))[x] &= 0x00ffffffu;

    const auto shown = [](const QImage& picture) {
        Device d;
        d.pictures.replace(PictureTable::kPNumbers, picture);
        d.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, {0, 0, 16, 3}, PictureTable::kPNumbers);
        return art(d.pad.display(), QRect(0, 0, 16, 3));
    };
    const std::string expected = shown(reference);
    // Pins the reference to literal text; otherwise the formats could all agree on a wrong result.
    EXPECT_EQ(expected, "#..#..#..#..#..#\n########........\n.#.#.#.#.#.#.#.#\n");
    const struct {
        const char* name;
        QImage picture;
    } rows[] = {
        {"ARGB32", reference.convertToFormat(QImage::Format_ARGB32)},
        {"ARGB32, translucent", translucent},
        {"ARGB32 premultiplied, translucent", translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
        {"RGB32 with its unused byte zero", noAlphaByte},
        {"Indexed8", reference.convertToFormat(QImage::Format_Indexed8)},
        {"Grayscale8", reference.convertToFormat(QImage::Format_Grayscale8)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(row.picture), expected);
    }
    // Only the first row is pure black and white, which one bit per pixel can hold without loss;
    // the ramp could not survive the conversion.
    QImage twoTone = reference.copy(0, 0, 16, 1);
    // The two formats differ in the order of bits within a byte. The first eight pixels, #..#..#.,
    // read backwards give .#..#..#, so a mixed-up order shows.
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
        SCOPED_TRACE(format);
        Device d;
        d.pictures.replace(PictureTable::kPNumbers, twoTone.convertToFormat(format));
        d.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, {0, 0, 16, 1}, PictureTable::kPNumbers);
        EXPECT_EQ(art(d.pad.display(), QRect(0, 0, 16, 1)), "#..#..#..#..#..#\n");
    }
}

TEST(DrawBitmap, ShowsTheTopLeftOfTheLogoAndTheFormAsItIs)
{
    Device d;
    d.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, PadScreenLayout::kWholeDisplay, PictureTable::kBackgroundScreen);
    const QImage& form = *d.pictures.find(PictureTable::kBackgroundScreen);
    for (int y = 0; y < kDisplay.height(); ++y)
        for (int x = 0; x < kDisplay.width(); ++x)
            ASSERT_EQ(isBlack(d.pad.display(), x, y), pad::isBlack(form.pixel(x, y))) << x << "," << y;

    Device logo;
    // On black, the white parts of the logo show up as a loss of black pixels.
    logo.control.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kWholeDisplay);
    logo.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, PadScreenLayout::kSummaryLogo, PictureTable::kLogoImage);
    // Only the logo's place changed; around it the display is still all black.
    const QRect place = pad::toQRect(PadScreenLayout::kSummaryLogo);
    const int placePixels = place.width() * place.height();
    // Total black less the black inside the logo's place is the black outside it, which must be
    // every pixel there.
    EXPECT_EQ(blackCount(logo.pad.display()) - blackCount(logo.pad.display(), place), kDisplayPixels - placePixels);
    EXPECT_LT(blackCount(logo.pad.display(), place), placePixels);
}

TEST(DrawBitmap, AReplacedPictureIsDrawnAsItIsNow)
{
    Device d;
    // This first drawing matters: if its reduced picture were kept and reused after the
    // replacement, the second drawing would leave the display white.
    d.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, {0, 0, 60, 13}, PictureTable::kPNumbers);
    EXPECT_EQ(blackCount(d.pad.display()), 0);
    QImage value(60, 13, QImage::Format_RGB32);
    value.fill(Qt::black);
    d.pictures.replace(PictureTable::kPNumbers, value);
    d.control.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, {0, 0, 60, 13}, PictureTable::kPNumbers);
    EXPECT_EQ(blackCount(d.pad.display()), 60 * 13);
}

TEST(DrawText, Mode2IsBlackTextOnAWhiteCellAtTheTopLeft)
{
    Device d;
    // The white cell can be told from its surroundings only on a black display.
    d.control.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kWholeDisplay);
    d.control.SetFont(16, 10, 1, "Arial");
    d.control.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, 40, 50, "Hg");
    const QImage& shown = d.pad.display();
    const sim::PadFont& font = d.pad.font();
    EXPECT_EQ(font.cellHeight, 16);
    // The cell is white but for the glyphs, which stay inside it; around it all is black.
    int cellWidth = 0;
    // Measures the cell by walking right along its top row until black. This relies on no glyph
    // reaching that row, since ink there would end the walk early.
    while (40 + cellWidth < kDisplay.width() && !isBlack(shown, 40 + cellWidth, 50))
        ++cellWidth;
    ASSERT_GT(cellWidth, 10);
    const QRect cell(40, 50, cellWidth, 16);
    const int glyphs = blackCount(shown, cell);
    EXPECT_GT(glyphs, 20);
    EXPECT_LT(glyphs, cellWidth * 16 / 2);
    // All black outside the measured cell must still be there, so neither the background nor a
    // glyph has spilled over.
    EXPECT_EQ(blackCount(shown) - glyphs, kDisplayPixels - cellWidth * 16);
    // The cell covers rows 50 to 65, so row 65 is its last white one and row 66 and column 39 lie
    // just outside.
    EXPECT_FALSE(isBlack(shown, 40, 50 + 15));
    EXPECT_TRUE(isBlack(shown, 39, 50));
    EXPECT_TRUE(isBlack(shown, 40, 66));
}

TEST(DrawText, Mode3DrawsOnlyTheGlyphs)
{
    Device opaque;
    Device blackOnly;
    opaque.control.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, 40, 50, "Hg");
    blackOnly.control.DrawText(PadControl::kVisibleDisplay, PadControl::kBitmapBlackOnly, 40, 50, "Hg");
    // On white both look alike; on black, mode 3 changes nothing.
    EXPECT_EQ(opaque.pad.display(), blackOnly.pad.display());
    // Without this, two displays with no text at all would pass the comparison above.
    EXPECT_GT(blackCount(blackOnly.pad.display()), 0);
    // Inverting leaves the glyphs white on black. Drawing the same text at the same place blackens
    // exactly those pixels, and since no white cell is drawn, the display ends up entirely black.
    blackOnly.control.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kWholeDisplay);
    blackOnly.control.DrawText(PadControl::kVisibleDisplay, PadControl::kBitmapBlackOnly, 40, 50, "Hg");
    EXPECT_EQ(blackCount(blackOnly.pad.display()), kDisplayPixels);
}

TEST(DrawText, ClipsAtEveryEdgeAndDrawsIntoTheStore)
{
    // Only x and y are used. The places cross the left, top, right and bottom edges in turn, then
    // lie far off at both extremes.
    const PadRect places[] = {{-6, 100, 0, 0}, {100, -7, 0, 0}, {300, 100, 0, 0}, {100, 230, 0, 0}, {-30000, -30000, 0, 0}, {32767, 32767, 0, 0}};
    for (const PadRect& at : places) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        Device d;
        d.control.DrawText(PadControl::kBackgroundStore, PadControl::kTextOpaque, at.x, at.y, "WWWW gggg");
        // Must be checked before the same text goes to the display; after that, the two images
        // must match, since both began alike and share the clipping.
        EXPECT_EQ(blackCount(d.pad.display()), 0);
        d.control.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, at.x, at.y, "WWWW gggg");
        EXPECT_EQ(d.pad.display(), d.pad.backgroundStore());
    }
}

TEST(DrawText, BoldAndWidthChangeTheGlyphs)
{
    Device regular;
    Device bold;
    Device wide;
    regular.control.SetFont(16, 10, 0, "Arial");
    bold.control.SetFont(16, 10, 1, "Arial");
    wide.control.SetFont(16, 20, 0, "Arial");
    for (Device* d : {&regular, &bold, &wide})
        d->control.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, 0, 0, "Mmmm");
    EXPECT_GT(blackCount(bold.pad.display()), blackCount(regular.pad.display()));
    // Doubling the width from 10 to 20 must widen the inked area by more than half, which leaves
    // room for glyph margins and rounding.
    EXPECT_GT(blackBounds(wide.pad.display()).width(), blackBounds(regular.pad.display()).width() * 3 / 2);
}

} // namespace
