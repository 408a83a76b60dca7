// The three compiled-in images, checked against the layout the workflow draws by: the header
// bytes the pad's loader relies on, every form element exactly in its bounds, the X mark's
// pixels and its place in the check boxes, and the logo as the pad will show it.
#include "pad/blackpixels.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "pad/qtgeometry.h"
#include "tools/pickupformlayout.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using pad::PadScreenLayout;
using assetgen::PickupFormLayout;
using Element = PickupFormLayout::FormElement;
using Kind = PickupFormLayout::ElementKind;
using pad::blackBounds;

// One rule for the one-bit form and the 24-bit logo, which makes the two comparable pixel by
// pixel.
bool black(const QImage& image, int x, int y)
{
    return pad::isBlack(image.pixel(x, y));
}

QRect boundsOf(const Element& element)
{
    return assetgen::toQRect(element);
}

// Elements without text are told apart by their top-left corner, as in "element at 10,20".
std::string nameOf(const Element& element)
{
    const QRect r = boundsOf(element);
    return (element.text.empty() ? std::string("element") : std::string(element.text)) + " at "
           + std::to_string(r.left()) + "," + std::to_string(r.top());
}

// The exception is recognised by address, so it must point into kFormElements itself; a copy of an
// element would not be skipped.
bool insideAnyElement(int x, int y, const Element* except = nullptr)
{
    for (const Element& element : PickupFormLayout::kFormElements)
        if (&element != except && boundsOf(element).contains(x, y))
            return true;
    return false;
}

// The header fields of an uncompressed Windows bitmap, read from the resource's own bytes.
struct BmpHeader {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    // Starts at -1 because 0 is the value the test expects: a file too short to parse must not
    // pass as uncompressed.
    int compression = -1;
    std::vector<QRgb> palette;
};

// Reads a little-endian number of up to four bytes, highest byte first: the bytes 36 04 (hex) give
// 0x0436, or 1078. The cast to an unsigned byte keeps values from 0x80 up from being
// sign-extended. The caller must make sure that the bytes exist.
std::uint32_t le(const QByteArray& bytes, int at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(bytes[at + i]);
    return v;
}

BmpHeader readHeader(const QString& name)
{
    QFile file(QStringLiteral(":/assets/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = file.readAll();
    BmpHeader header;
    // 54 bytes are the 14-byte file header and the 40-byte info header. Anything shorter returns
    // the defaults, which match no expected row.
    if (bytes.size() < 54 || !bytes.startsWith("BM"))
        return header;
    const int infoSize = int(le(bytes, 14, 4));
    header.width = int(le(bytes, 18, 4));
    // A bitmap stored top-down has a negative height, which the cast to int preserves, so it would
    // fail the height comparison.
    header.height = int(le(bytes, 22, 4));
    header.bitsPerPixel = int(le(bytes, 28, 2));
    header.compression = int(le(bytes, 30, 4));
    int colours = int(le(bytes, 46, 4));
    // A count of 0 stands for the full palette of the depth, so 1 bit gives 2 colours. At 24 bits
    // the count stays 0 and the palette empty.
    if (colours == 0 && header.bitsPerPixel <= 8)
        colours = 1 << header.bitsPerPixel;
    for (int i = 0; i < colours; ++i) {
        // The palette follows the info header in entries of four bytes. With a 40-byte info
        // header, entry 1 starts at 14 + 40 + 4 = 58. Each entry holds blue, green and red in that
        // order, hence the reversed indices below.
        const int at = 14 + infoSize + 4 * i;
        header.palette.push_back(qRgb(std::uint8_t(bytes[at + 2]), std::uint8_t(bytes[at + 1]), std::uint8_t(bytes[at])));
    }
    EXPECT_EQ(le(bytes, 2, 4), std::uint32_t(bytes.size())) << "file size field of " << name.toStdString();
    return header;
}

struct ImageFormat {
    const char* name;
    int width;
    int height;
    int bitsPerPixel;
    std::vector<QRgb> palette;
};

TEST(CarriedImages, HaveTheirSizeDepthAndPalette)
{
    // The comparison respects order: black must be entry 0 and white entry 1, so a swapped palette
    // fails.
    const std::vector<QRgb> blackWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const ImageFormat expected[] = {
        {"background.bmp", PadScreenLayout::kWholeDisplay.w, PadScreenLayout::kWholeDisplay.h, 1, blackWhite},
        {"xmark.bmp", PadScreenLayout::kXMarkWidth, PadScreenLayout::kXMarkHeight, 1, blackWhite},
        {"logo.bmp", PadScreenLayout::kLogoWidth, PadScreenLayout::kLogoHeight, 24, {}},
    };
    for (const ImageFormat& row : expected) {
        SCOPED_TRACE(row.name);
        const BmpHeader header = readHeader(QString::fromLatin1(row.name));
        EXPECT_EQ(header.width, row.width);
        EXPECT_EQ(header.height, row.height);
        EXPECT_EQ(header.bitsPerPixel, row.bitsPerPixel);
        EXPECT_EQ(header.compression, 0);
        EXPECT_EQ(header.palette, row.palette);
        // The checks above read the raw bytes; this one confirms that the loader arrives at the
        // same size.
        EXPECT_EQ(pad::loadAsset(row.name).size(), QSize(row.width, row.height));
    }
}

class PickupForm : public ::testing::Test {
protected:
    const QImage form = pad::loadAsset("background.bmp");
};

TEST_F(PickupForm, EveryElementTouchesAllFourOfItsBounds)
{
    for (const Element& element : PickupFormLayout::kFormElements) {
        SCOPED_TRACE(nameOf(element));
        // Equality means that each of the four edges has at least one black pixel. An element
        // drawn one pixel short on any side shrinks the result. Black beyond the bounds goes
        // unseen here and is left to the next test.
        EXPECT_EQ(blackBounds(form, boundsOf(element)), boundsOf(element));
    }
}

TEST_F(PickupForm, HasNoBlackOutsideTheElements)
{
    // Strays are collected into one string, so a failure lists them all at once.
    std::string stray;
    for (int y = 0; y < form.height(); ++y)
        for (int x = 0; x < form.width(); ++x)
            if (black(form, x, y) && !insideAnyElement(x, y))
                stray += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    EXPECT_EQ(stray, "");
}

// A box is its one-pixel border; inside it only the elements it holds (the signature line and
// its X) may have ink.
TEST_F(PickupForm, BoxesAreWholeOnePixelOutlines)
{
    for (const Element& element : PickupFormLayout::kFormElements) {
        if (element.kind != Kind::CheckBox && element.kind != Kind::Outline)
            continue;
        SCOPED_TRACE(nameOf(element));
        const QRect box = boundsOf(element);
        int gapsInBorder = 0;
        std::string strayInside;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const bool border = x == box.left() || x == box.right() || y == box.top() || y == box.bottom();
                if (border && !black(form, x, y))
                    ++gapsInBorder;
                // The box itself is excepted because it contains its whole interior, and without
                // that every stray pixel would be excused.
                if (!border && black(form, x, y) && !insideAnyElement(x, y, &element))
                    strayInside += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
        EXPECT_EQ(gapsInBorder, 0);
        EXPECT_EQ(strayInside, "");
    }
}

TEST_F(PickupForm, SignatureLineHasItsDashesAndGaps)
{
    const Element* line = nullptr;
    for (const Element& element : PickupFormLayout::kFormElements)
        if (element.kind == Kind::DashedLine)
            line = &element;
    ASSERT_NE(line, nullptr);

    std::vector<int> dashes, gaps;
    // Signed run length: positive while counting black, negative while counting white. Three
    // black, two white and one black pixel go 1, 2, 3, then store a dash of 3 and go -1, -2, then
    // store a gap of 2 and restart at 1.
    int run = 0;
    // Goes one column past the end, which the next line counts as white without reading it, so
    // that a dash reaching x1 is also stored.
    for (int x = line->x0; x <= line->x1 + 1; ++x) {
        const bool ink = x <= line->x1 && black(form, x, line->y0);
        if (ink && run < 0) {
            gaps.push_back(-run);
            run = 0;
        } else if (!ink && run > 0) {
            dashes.push_back(run);
            run = 0;
        }
        run += ink ? 1 : -1;
    }
    ASSERT_EQ(int(dashes.size()), PickupFormLayout::kDashCount);
    // Gaps are counted between dashes. White before the first dash would be stored as one more gap
    // and fail here.
    ASSERT_EQ(gaps.size(), dashes.size() - 1);
    for (int length : dashes) {
        EXPECT_GE(length, PickupFormLayout::kDashMinLength);
        EXPECT_LE(length, PickupFormLayout::kDashMaxLength);
    }
    for (int gap : gaps) {
        EXPECT_GE(gap, PickupFormLayout::kDashMinGap);
        EXPECT_LE(gap, PickupFormLayout::kDashMaxGap);
    }
}

TEST(XMark, IsTwoDiagonalsWithAWhiteLastColumn)
{
    const QImage mark = pad::loadAsset("xmark.bmp");
    ASSERT_EQ(mark.size(), QSize(PadScreenLayout::kXMarkWidth, PadScreenLayout::kXMarkHeight));
    // The diagonals are measured by the height: in a mark 5 pixels high, row 1 would be black at
    // columns 1 and 3. Neither condition can hold for a column beyond this one, so such columns
    // must be white.
    const int last = PadScreenLayout::kXMarkHeight - 1;
    for (int y = 0; y < mark.height(); ++y) {
        for (int x = 0; x < mark.width(); ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(black(mark, x, y), x == y || x == last - y);
        }
    }
}

// The workflow draws the mark's black pixels at these places; none may land on a box's border.
TEST(XMark, DrawnAtItsPlaceLiesInsideTheCheckBox)
{
    const QImage mark = pad::loadAsset("xmark.bmp");
    for (const pad::PadRect& place : {PadScreenLayout::kEasyOffCapsMark, PadScreenLayout::kDeclineCounselingMark}) {
        SCOPED_TRACE(std::to_string(place.x) + "," + std::to_string(place.y));
        EXPECT_EQ(QSize(place.w, place.h), mark.size());
        const Element* box = nullptr;
        for (const Element& element : PickupFormLayout::kFormElements)
            if (element.kind == Kind::CheckBox && boundsOf(element).contains(place.x, place.y))
                box = &element;
        ASSERT_NE(box, nullptr);
        // Takes the one-pixel border off each side of the box.
        const QRect interior = boundsOf(*box).adjusted(1, 1, -1, -1);
        // Uses the bounds of the black pixels, not of the whole image, because the white last
        // column may fall on the border without harm.
        const QRect drawn = blackBounds(mark, mark.rect()).translated(place.x, place.y);
        EXPECT_TRUE(interior.contains(drawn)) << "mark x " << drawn.left() << "-" << drawn.right() << ", y "
                                              << drawn.top() << "-" << drawn.bottom();
    }
}

class Logo : public ::testing::Test {
protected:
    const QImage logo = pad::loadAsset("logo.bmp");
    // The pad shows only this much of it, from the top-left.
    const QRect shown{0, 0, PadScreenLayout::kSummaryLogo.w, PadScreenLayout::kSummaryLogo.h};
};

TEST_F(Logo, ShownPartReducedAtMidGreyIsNeitherBlankNorSolid)
{
    // Counts black pixels in the shown part. A count of zero or of the full area would mean that
    // the reduction had lost the drawing.
    int blackPixels = 0;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x)
            blackPixels += black(logo, x, y) ? 1 : 0;
    EXPECT_GT(blackPixels, 0);
    EXPECT_LT(blackPixels, shown.width() * shown.height());
}

TEST_F(Logo, NothingOfTheMarkIsCutOffOnThePad)
{
    // Black is searched for in the whole image, so anything outside the shown part widens the
    // bounds and fails the test.
    EXPECT_TRUE(shown.contains(blackBounds(logo, logo.rect())));
}

// The form carries the same mark, reduced to one bit.
TEST_F(Logo, MatchesTheFormsMarkPixelForPixel)
{
    const QImage form = pad::loadAsset("background.bmp");
    const Element* formLogo = nullptr;
    for (const Element& element : PickupFormLayout::kFormElements)
        if (element.kind == Kind::Logo)
            formLogo = &element;
    ASSERT_NE(formLogo, nullptr);
    const QRect onForm = boundsOf(*formLogo);
    const QRect mark = blackBounds(logo, logo.rect());
    // The sizes must agree before the loop, which walks both marks by offset from their own
    // top-left corners. The marks may therefore sit at different places in their images.
    ASSERT_EQ(mark.size(), onForm.size());
    int differing = 0;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            differing += black(logo, mark.left() + x, mark.top() + y) != black(form, onForm.left() + x, onForm.top() + y);
    EXPECT_EQ(differing, 0);
}

} // namespace
