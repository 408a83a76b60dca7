// The program's pictures as the real control receives them: each of the picture table's
// handles goes through the adapter as a native bitmap, which the double reads back, so its
// size and pixels are what the control would draw.
#include "pad/padcontrol.h"
#include "pad/picturetable.h"
#include "tests/win/doubleharness.h"
#include "tests/win/penvoxdouble/penvoxdouble.h"
#include "tests/win/penvoxdouble/pixelhash.h"
#include "win/comdispatchtarget.h"
#include "window/picturebitmaps.h"

#include <windows.h>
#undef DrawText

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using pad::PictureTable;

namespace {

// The pixels as the picture shows them, read one by one: blue, green, red and a byte left out.
std::uint64_t hashOf(const QImage& picture)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            bytes.insert(bytes.end(), {std::uint8_t(qBlue(pixel)), std::uint8_t(qGreen(pixel)), std::uint8_t(qRed(pixel)), 0});
        }
    }
    return penvoxdouble::pixelHash(bytes.data(), bytes.size() / 4);
}

struct Seen {
    long native = 0;
    int width = 0;
    int height = 0;
    unsigned long long hash = 0;
};

Seen seen(int n)
{
    Seen s;
    EXPECT_TRUE(PenvoxDoubleBitmap(n, &s.native, &s.width, &s.height, &s.hash)) << "no bitmap " << n;
    return s;
}

struct PictureFixture : wintest::OleFixture {
    PictureTable pictures;
    window::PictureBitmaps bitmaps{pictures};
    win::ComDispatchTarget adapter{wintest::kProgId, [this](std::int32_t handle) { return bitmaps.bitmapFor(handle); }, onFailure()};
    pad::PadControl control{adapter};

    void draw(std::int32_t handle)
    {
        const QImage& picture = *pictures.find(handle);
        control.DrawBitmap(0, 2, pad::PadRect{0, 0, std::int16_t(picture.width()), std::int16_t(picture.height())}, handle);
    }

    // Every handle of the table drawn once, in this order: the double's bitmaps 0 to 5.
    static constexpr std::int32_t kHandles[] = {PictureTable::kBackgroundScreen, PictureTable::kXMark, PictureTable::kLogoImage,
                                                PictureTable::kPNumbers, PictureTable::kPName, PictureTable::kInsurance};
    void drawEvery()
    {
        for (std::int32_t handle : kHandles)
            draw(handle);
        ASSERT_EQ(PenvoxDoubleBitmapCount(), int(std::size(kHandles)));
    }
};

TEST(PictureBitmaps, EveryPictureReachesTheControlWithItsOwnSizeAndPixels)
{
    PictureFixture f;
    ASSERT_NO_FATAL_FAILURE(f.drawEvery());
    for (std::size_t n = 0; n < std::size(f.kHandles); ++n) {
        SCOPED_TRACE(f.kHandles[n]);
        const QImage& picture = *f.pictures.find(f.kHandles[n]);
        const Seen s = seen(int(n));
        EXPECT_EQ(s.width, picture.width());
        EXPECT_EQ(s.height, picture.height());
        EXPECT_EQ(s.hash, hashOf(picture));
    }
}

// A Begin replaces a value picture under its handle: the control gets the new pixels, and the
// bitmap of the old ones is let go.
TEST(PictureBitmaps, APictureReplacedGoesAsANewBitmapAndTheOldOneIsFreed)
{
    PictureFixture f;
    f.draw(PictureTable::kPName);
    const Seen before = seen(0);

    QImage value(105, 13, QImage::Format_RGB32);
    value.fill(Qt::white);
    for (int x = 0; x < 40; ++x)
        value.setPixel(x, x % 13, qRgb(0, 0, 0));
    f.pictures.replace(PictureTable::kPName, value);
    f.draw(PictureTable::kPName);

    ASSERT_EQ(PenvoxDoubleBitmapCount(), 2);
    const Seen after = seen(1);
    EXPECT_EQ(after.hash, hashOf(value));
    EXPECT_NE(after.hash, before.hash);
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(before.native))), 0u) << "the old bitmap is freed";
}

// As a form's picture loading makes them: device-dependent bitmaps of the display's depth, which
// the control reads back (GetDIBits) to the same size and pixels, as the test above checks.
TEST(PictureBitmaps, EveryPictureIsADeviceBitmapOfTheDisplaysDepth)
{
    PictureFixture f;
    const HDC screen = GetDC(nullptr);
    const int displayDepth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    ASSERT_NO_FATAL_FAILURE(f.drawEvery());
    for (std::size_t n = 0; n < std::size(f.kHandles); ++n) {
        SCOPED_TRACE(f.kHandles[n]);
        int depth = 0, deviceDependent = 0;
        ASSERT_TRUE(PenvoxDoubleBitmapFormat(int(n), &depth, &deviceDependent));
        EXPECT_EQ(depth, displayDepth);
        EXPECT_TRUE(deviceDependent) << "a DIB section, not what a form's picture loading makes";
    }
}

// A picture too large for a bitmap of the system is refused naming its size and the limit, not
// with what the system answers (OleLoadPicture's "Out of memory" or "Call failed"). One bit a
// pixel keeps the picture small here; at the display's depth it is not.
TEST(PictureBitmaps, APictureTooLargeForABitmapOfTheSystemIsRefusedSayingWhy)
{
    PictureTable pictures;
    QImage huge(26800, 26800, QImage::Format_Mono);
    ASSERT_FALSE(huge.isNull());
    huge.fill(1);
    pictures.replace(PictureTable::kPName, huge);
    window::PictureBitmaps bitmaps(pictures);
    try {
        bitmaps.bitmapFor(PictureTable::kPName);
        ADD_FAILURE() << "a bitmap was made";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("cannot make a native bitmap of the picture with handle 5 (26800 x 26800): ", 0), 0u) << message;
        EXPECT_NE(message.find(" bytes, more than the 2147483647 a bitmap of the system holds"), std::string::npos) << message;
    }
}

TEST(PictureBitmaps, AHandleThatNamesNoPictureHasNoBitmap)
{
    PictureTable pictures;
    window::PictureBitmaps bitmaps(pictures);
    EXPECT_EQ(bitmaps.bitmapFor(0), nullptr);
    EXPECT_EQ(bitmaps.bitmapFor(7), nullptr);
}

} // namespace
