#include "pad/bitmapcodec.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"

#include <QFile>

#include <gtest/gtest.h>

using pad::PadScreenLayout;
using pad::PictureTable;

namespace {

struct Picture {
    std::int32_t handle;
    int width;
    int height;
};

TEST(PictureTable, HoldsSixPicturesUnderFixedHandles)
{
    const PictureTable table;
    const Picture expected[] = {
        {PictureTable::kBackgroundScreen, PadScreenLayout::kDisplayWidth, PadScreenLayout::kDisplayHeight},
        {PictureTable::kXMark, PadScreenLayout::kXMarkWidth, PadScreenLayout::kXMarkHeight},
        {PictureTable::kLogoImage, PadScreenLayout::kLogoWidth, PadScreenLayout::kLogoHeight},
        {PictureTable::kPNumbers, PadScreenLayout::kNumberValue.w, PadScreenLayout::kNumberValue.h},
        {PictureTable::kPName, PadScreenLayout::kNameValue.w, PadScreenLayout::kNameValue.h},
        {PictureTable::kInsurance, PadScreenLayout::kInsuranceValue.w, PadScreenLayout::kInsuranceValue.h},
    };
    for (const Picture& row : expected) {
        SCOPED_TRACE(row.handle);
        const QImage* picture = table.find(row.handle);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), QSize(row.width, row.height));
    }
    EXPECT_EQ(table.find(0), nullptr);
    EXPECT_EQ(table.find(7), nullptr);
    EXPECT_EQ(table.find(-1), nullptr);
}

TEST(PictureTable, ValuePicturesStartWhiteAndAreReplacedInPlace)
{
    PictureTable table;
    const QImage* name = table.find(PictureTable::kPName);
    EXPECT_EQ(name->pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(name->pixelColor(name->width() - 1, name->height() - 1), QColor(Qt::white));

    QImage black(105, 13, QImage::Format_RGB32);
    black.fill(Qt::black);
    table.replace(PictureTable::kPName, black);
    EXPECT_EQ(table.find(PictureTable::kPName)->pixelColor(0, 0), QColor(Qt::black));
    EXPECT_THROW(table.replace(PictureTable::kXMark, black), std::invalid_argument);
}

} // namespace

namespace {

QByteArray resourceBytes(const char* name)
{
    QFile file(QStringLiteral(":/assets/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(BitmapDecoder, DecodesTheCarriedImagesAsQtDoes)
{
    for (const char* name : {"background.bmp", "xmark.bmp", "logo.bmp"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = resourceBytes(name);
        const QImage ours = pad::decodeBitmap(bytes);
        const QImage qts = QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours, qts);
    }
}

TEST(BitmapDecoder, RefusesWhatItCannotReadWhole)
{
    const QByteArray good = resourceBytes("xmark.bmp");
    auto patched = [&](int at, char value) {
        QByteArray b = good;
        b[at] = value;
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"empty", QByteArray()},
        {"not a bitmap", QByteArray("GIF89a").leftJustified(80, '\0')},
        {"truncated pixels", good.left(good.size() - 1)},
        {"truncated header", good.left(30)},
        {"compressed", patched(30, 1)},
        {"16 bits per pixel", patched(28, 16)},
        {"zero width", patched(18, 0)},
        {"pixels past the end", patched(11, 0x7f)},
        {"a pixel past its palette", patched(46, 1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(pad::decodeBitmap(row.bytes).isNull());
    }
}

// A bitmap's sizes are 32-bit: a picture past 2 GiB of pixel rows is refused before any pixel is
// converted, where its size wrapped and the rows were written past the end of the file. One bit
// a pixel keeps the test's own picture small.
TEST(BitmapEncoder, RefusesAPictureWhoseSizeABitmapCannotSay)
{
    QImage huge(40000, 40000, QImage::Format_Mono);   // 4.8 GB of 24-bit rows, 200 MB as given
    ASSERT_FALSE(huge.isNull());
    EXPECT_THROW(pad::encodeRgbBitmap(huge), std::length_error);
}

} // namespace
