// The picture table's added pictures, which the pad service alone makes: the desktop's table
// never grows (tests/pad/picturetable_test.cpp).
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <stdexcept>

using pad::PictureTable;

namespace {

QImage sized(int width)
{
    QImage image(width, 1, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

TEST(PictureTableAdded, TakeTheLowestFreeHandleFromSevenUp)
{
    PictureTable table;
    EXPECT_EQ(table.add(sized(7)), 7);
    EXPECT_EQ(table.add(sized(8)), 8);
    EXPECT_EQ(table.add(sized(9)), 9);
    const QImage* nine = table.find(9);
    table.remove(8);
    EXPECT_EQ(table.find(8), nullptr);
    EXPECT_EQ(table.find(9), nine);   // a picture's place stays while others come and go
    EXPECT_EQ(table.add(sized(80)), 8);
    EXPECT_EQ(table.find(8)->width(), 80);
    EXPECT_EQ(table.add(sized(10)), 10);
    EXPECT_EQ(table.find(9)->width(), 9);

    EXPECT_THROW(table.remove(8 + 100), std::invalid_argument);
    EXPECT_THROW(table.remove(PictureTable::kXMark), std::invalid_argument);
    EXPECT_THROW(table.remove(PictureTable::kPName), std::invalid_argument);
    EXPECT_THROW(table.add(QImage()), std::invalid_argument);
    EXPECT_NE(table.find(PictureTable::kXMark), nullptr);
}

TEST(PictureTableAdded, ValuePicturesGoWhiteAgainAtTheirSizes)
{
    PictureTable table;
    const PictureTable fresh;
    for (const std::int32_t handle : {PictureTable::kPNumbers, PictureTable::kPName, PictureTable::kInsurance})
        table.replace(handle, sized(3));
    const QImage logo = *table.find(PictureTable::kLogoImage);
    table.resetValuePictures();
    for (const std::int32_t handle : {PictureTable::kPNumbers, PictureTable::kPName, PictureTable::kInsurance}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(*table.find(handle), *fresh.find(handle));
    }
    EXPECT_EQ(*table.find(PictureTable::kLogoImage), logo);
}

} // namespace
