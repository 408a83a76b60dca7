#include "pad/padscreenlayout.h"
#include "pad/tracetext.h"
#include "tests/support/glyphs.h"
#include "tests/workflow/imagechecks.h"
#include "tests/workflow/workflowfixture.h"
#include "workflow/valueimage.h"
#include "workflow/valueimagefile.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using workflow::ValueImage;
using pad::PadScreenLayout;
using pad::blackBounds;
using workflowtest::Fixture;
using workflowtest::fileBytes;
using workflowtest::isWhite;
using workflowtest::onlyBlackAndWhite;
using workflowtest::samePixels;

TEST(ValueImage, DrawsCrispTextFromTheTopLeftCorner)
{
    const ValueImage value("Jane Doe", 105, 13);
    ASSERT_EQ(value.image().size(), QSize(105, 13));
    EXPECT_TRUE(onlyBlackAndWhite(value.image()));
    const QRect ink = blackBounds(value.image());
    ASSERT_FALSE(ink.isNull());
    EXPECT_LE(ink.left(), 1);
    EXPECT_LE(ink.top(), 3);       // cap height of 11 px text sits just below the top
    EXPECT_GE(ink.height(), 7);
    EXPECT_LT(ink.right(), 104);   // short text ends well inside
}

TEST(ValueImage, EmptyTextIsWhite)
{
    EXPECT_TRUE(isWhite(ValueImage("", 60, 13).image()));
}

// Cut, not shrunk: the narrow image is the left part of the same text drawn wide.
TEST(ValueImage, TextWiderThanTheImageIsCutAtTheRightEdge)
{
    const std::string wide = "WWWWWWWWWWWWWWWWWWWWWWWW";
    const QImage narrow = ValueImage(wide, 60, 13).image();
    const QImage full = ValueImage(wide, 400, 13).image();
    ASSERT_GT(blackBounds(full).right(), 60);
    EXPECT_TRUE(samePixels(narrow, full.copy(0, 0, 60, 13)));
    EXPECT_GE(blackBounds(narrow).right(), 55);
}

// Line breaks keep the value on one line, and no control character is left for a fallback
// font to draw as a box or as nothing, which one depending on what the process drew before.
TEST(ValueImage, LineBreaksAndControlCharactersAreDrawnAsSpaces)
{
    using namespace std::string_literals;
    for (const std::string& typed : {"Jane\nDoe"s, "Jane\r\nDoe"s, "Jane\tDoe"s, "Jane\0Doe"s, "Jane\x1b" "Doe"s,
                                     "Jane\x7f" "Doe"s, "Jane\xc2\x85" "Doe"s, "Jane\xe2\x80\xa8" "Doe"s}) {
        const std::string spaced = typed.find("\r\n") != std::string::npos ? "Jane  Doe" : "Jane Doe";
        EXPECT_TRUE(samePixels(ValueImage(typed, 105, 13).image(), ValueImage(spaced, 105, 13).image()))
            << pad::quoteText(typed);
    }
}

// Every script a customer's name may be written in gets real glyphs from the installed fonts,
// not the boxes a font draws for a character it lacks.
TEST(ValueImage, NamesInManyScriptsAreDrawnWithRealGlyphs)
{
    for (const testsupport::ScriptName& row : testsupport::kScriptNames) {
        SCOPED_TRACE(row.script);
        const QString name = QString::fromUtf8(row.name);
        EXPECT_EQ(testsupport::missingGlyphs(name, ValueImage::font()), 0) << row.name;
        const QImage image = ValueImage(row.name, PadScreenLayout::kNameValue.w, PadScreenLayout::kNameValue.h).image();
        EXPECT_FALSE(isWhite(image));
        EXPECT_TRUE(onlyBlackAndWhite(image));
    }
}

// A character no installed font has still gives its box, and the Begin goes through.
TEST(ValueImage, ACharacterNoFontHasIsABoxAndNoFailure)
{
    const std::string unassigned = "\xf3\xb0\x80\x80";   // U+F0000, private use: no font of ours has it
    EXPECT_GT(testsupport::missingGlyphs(QString::fromUtf8(unassigned.c_str()), ValueImage::font()), 0);
    EXPECT_FALSE(isWhite(ValueImage(unassigned, 105, 13).image())) << "the box is drawn";
    Fixture f;
    f.begin("1", unassigned, "2");
    EXPECT_EQ(f.demo.strName(), unassigned);
}

TEST(ValueImage, AccentsAndCjkDrawWithoutACrash)
{
    for (const char* text : {"José Müller", "王小明", "Société Générale 保险"}) {
        const QImage image = ValueImage(text, 105, 13).image();
        EXPECT_FALSE(isWhite(image)) << text;
        EXPECT_TRUE(onlyBlackAndWhite(image)) << text;
    }
}

TEST(BeginImages, EmptyValuesGiveWhitePicturesThatStillGoToThePad)
{
    Fixture f;
    f.demo.Begin("", "", "");
    for (std::int32_t handle : {pad::PictureTable::kPNumbers, pad::PictureTable::kPName, pad::PictureTable::kInsurance})
        EXPECT_TRUE(isWhite(*f.pictures.find(handle))) << handle;
    EXPECT_NE(f.trace.text.find("I4:4\n"), std::string::npos);
    EXPECT_NE(f.trace.text.find("I4:5\n"), std::string::npos);
    EXPECT_NE(f.trace.text.find("I4:6\n"), std::string::npos);
}

std::uint16_t le16(const std::string& bytes, std::size_t at)
{
    return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}

std::int32_t le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return std::int32_t(v);
}

// The pad's picture is the file read back, and the file is a 24-bit BMP of the pad's size.
TEST(BeginImages, WritesThreeTwentyFourBitBitmapsAndShowsWhatWasWritten)
{
    Fixture f;
    f.demo.Begin("112233445", "Jane Doe", "CBA Group");
    EXPECT_EQ(workflowtest::entries(f.folder()), (std::set<std::string>{"Insurance.BMP", "Name.BMP", "PNums.BMP"}));

    struct Expect {
        const char* file;
        std::int32_t handle;
        const char* value;
        pad::PadRect place;   // where Begin shows the picture, at the picture's own size
    };
    for (const Expect& e : {Expect{"PNums.BMP", pad::PictureTable::kPNumbers, "112233445", PadScreenLayout::kNumberValue},
                            Expect{"Name.BMP", pad::PictureTable::kPName, "Jane Doe", PadScreenLayout::kNameValue},
                            Expect{"Insurance.BMP", pad::PictureTable::kInsurance, "CBA Group", PadScreenLayout::kInsuranceValue}}) {
        SCOPED_TRACE(e.file);
        const std::string bytes = fileBytes(f.folder() / e.file);
        ASSERT_GT(bytes.size(), 54u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(le32(bytes, 18), e.place.w);
        EXPECT_EQ(std::abs(le32(bytes, 22)), e.place.h);
        EXPECT_EQ(le16(bytes, 28), 24);

        const QImage drawn = ValueImage(e.value, e.place.w, e.place.h).image();
        EXPECT_TRUE(samePixels(QImage::fromData(QByteArray::fromStdString(bytes), "BMP"), drawn));
        EXPECT_TRUE(samePixels(*f.pictures.find(e.handle), drawn));
    }
}

// What Qt's "BMP" writer made of an image, as the value image files always held.
QByteArray qtWriterBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    EXPECT_TRUE(writer.write(image.convertToFormat(QImage::Format_RGB32))) << writer.errorString().toStdString();
    return bytes;
}

QImage filled(int width, int height, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// Every pixel a different colour, so a swapped channel, row or column shows.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) * 29 % 256));
    return image;
}

QImage atDpi(QImage image, int dpi)
{
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi * 2 / 0.0254));
    return image;
}

// The files are written by our encoder now; their bytes are still exactly the writer's: rows
// that need 0 to 3 bytes of padding, one-pixel and odd sizes, text, other pixel formats (as Qt
// converts them), and the resolution a screen other than 96 dpi gives a new image.
TEST(ValueImageFile, HoldsExactlyTheBytesQtsWriterMakes)
{
    struct Row {
        const char* name;
        std::function<QImage()> image;
    };
    const Row rows[] = {
        {"white 105 x 13, rows padded by 1", [] { return ValueImage("", 105, 13).image(); }},
        {"text 105 x 13", [] { return ValueImage("Jane Doe", 105, 13).image(); }},
        {"text 60 x 13, rows unpadded", [] { return ValueImage("112233445", 60, 13).image(); }},
        {"text 78 x 13, rows padded by 2", [] { return ValueImage("CBA Group", 78, 13).image(); }},
        {"text cut at the edge, 7 x 13, padded by 3", [] { return ValueImage("WWWW", 7, 13).image(); }},
        {"CJK text", [] { return ValueImage("王小明", 105, 13).image(); }},
        {"black 1 x 1", [] { return filled(1, 1, qRgb(0, 0, 0)); }},
        {"black 4 x 4", [] { return filled(4, 4, qRgb(0, 0, 0)); }},
        {"gradient 333 x 1", [] { return gradient(333, 1); }},
        {"gradient 2 x 257", [] { return gradient(2, 257); }},
        {"gradient 130 x 100", [] { return gradient(130, 100); }},
        {"at 120 dpi", [] { return atDpi(ValueImage("Jane Doe", 105, 13).image(), 120); }},
        {"at 72 dpi", [] { return atDpi(gradient(5, 3), 72); }},
        {"ARGB, half transparent", [] { return filled(3, 2, qRgba(200, 100, 50, 128), QImage::Format_ARGB32); }},
        {"ARGB premultiplied", [] { return filled(5, 3, qRgba(100, 50, 25, 128), QImage::Format_ARGB32_Premultiplied); }},
        {"grey 8-bit", [] { return gradient(9, 4).convertToFormat(QImage::Format_Grayscale8); }},
        {"one bit", [] { return ValueImage("Li", 30, 13).image().convertToFormat(QImage::Format_Mono); }},
    };
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "Name.BMP";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage image = row.image();
        const QByteArray expected = qtWriterBytes(image);
        workflow::writeValueImageFile(image, file);
        EXPECT_EQ(QByteArray::fromStdString(fileBytes(file)), expected);
    }
}

TEST(ValueImageFile, AnEmptyPictureIsRefusedAsQtsWriterRefusedIt)
{
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "Name.BMP";
    try {
        workflow::writeValueImageFile(QImage(), file);
        ADD_FAILURE() << "written";
    } catch (const files::FileError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write value image \"" + file.string() + "\": Image is empty");
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(BeginImages, ASecondBeginShowsOnlyTheNewValue)
{
    Fixture f;
    f.demo.Begin("111111", "Jane Doe", "CBA Group");
    f.demo.Begin("7", "Li", "Z");
    const auto drawnFor = [](const char* value, const pad::PadRect& place) {
        return ValueImage(value, place.w, place.h).image();
    };
    EXPECT_TRUE(samePixels(*f.pictures.find(pad::PictureTable::kPNumbers), drawnFor("7", PadScreenLayout::kNumberValue)));
    EXPECT_TRUE(samePixels(*f.pictures.find(pad::PictureTable::kPName), drawnFor("Li", PadScreenLayout::kNameValue)));
    EXPECT_TRUE(samePixels(*f.pictures.find(pad::PictureTable::kInsurance), drawnFor("Z", PadScreenLayout::kInsuranceValue)));
}

TEST(BeginImages, TypedUtf8ReachesTheSummaryUnchanged)
{
    Fixture f;
    const std::string number = "Nº 12-ä";
    const std::string name = "José Müller 王小明";
    const std::string insurance = "Société Générale";
    f.demo.Begin(number, name, insurance);
    for (std::int32_t handle : {pad::PictureTable::kPNumbers, pad::PictureTable::kPName, pad::PictureTable::kInsurance})
        EXPECT_FALSE(isWhite(*f.pictures.find(handle))) << handle;

    f.device.answer(70, std::int16_t{5});
    f.touch({PadScreenLayout::kKeyOk});
    EXPECT_NE(f.trace.text.find("S:\"Prescription Number: Nº 12-ä\"\n"), std::string::npos) << f.trace.text;
    EXPECT_NE(f.trace.text.find("S:\"Name: José Müller 王小明\"\n"), std::string::npos);
    EXPECT_NE(f.trace.text.find("S:\"Insurance Provider: Société Générale\"\n"), std::string::npos);
}

} // namespace
