// Reading a value image back: whatever bytes it holds, the result is either the picture that was
// written or a FileError naming the full path and why.
#include "files/fileerror.h"
#include "pad/padscreenlayout.h"
#include "workflow/valueimagefile.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using files::FileError;

// Tail of the message for each Why::Unreadable row; unlike the other two reasons, it quotes no
// number from the bytes.
constexpr const char* kUnreadable = "not a readable BMP image";
// 65536 bytes. reasonFor spells this number out in the expected message, so it must equal the
// limit decodeValueImage applies.
constexpr std::size_t kValueImageMax = 64 * 1024;

// BMP header fields (little-endian) at these byte offsets.
constexpr std::size_t kFileSizeField = 2;
constexpr std::size_t kPixelOffsetField = 10;
constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;
// Two bytes wide, where the other fields here take four, so its row calls withField with a width
// of 2 instead of using field32Set.
constexpr std::size_t kBitCountField = 28;
// 14 bytes of file header plus 40 of info header: a cut to this length keeps both whole and drops
// what follows.
constexpr std::size_t kHeadersSize = 54;

constexpr int kValueWidth = pad::PadScreenLayout::kNumberValue.w;
constexpr int kValueHeight = pad::PadScreenLayout::kNumberValue.h;

// Shaped like the PNums image Begin makes, with black marks so that lost rows would show.
QImage valueImage()
{
    // The tests convert what they read to this same format, because QImage counts images of
    // different formats as unequal.
    QImage image(kValueWidth, kValueHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(2, 1, 20, 11, Qt::black);
    painter.fillRect(40, 6, 15, 7, Qt::black);
    return image;
}

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What our own writer makes of the value image: the file each damaged row starts from.
std::string writtenBitmap()
{
    // The folder is deleted when this goes out of scope, so the bytes are read into the returned
    // string first.
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "PNums.BMP";
    workflow::writeValueImageFile(valueImage(), file);
    return fileBytes(file);
}

// A sound picture in the wrong format: decodeValueImage must refuse it although Qt itself can read
// PNG.
std::string pngBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    valueImage().save(&buffer, "PNG");
    return bytes.toStdString();
}

// Puts the least significant byte first: 36 00 00 00 in hex gives 54. The cast to uint8_t keeps
// bytes from 0x80 up from being sign-extended. Nothing checks the length, so the caller must make
// sure that four bytes exist at the offset.
std::uint32_t field32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// Works on its own copy, so the good file's bytes stay intact and calls can be nested to change
// several fields. The length stays the same as long as the whole field lies inside the bytes.
std::string withField(std::string bytes, std::size_t at, std::size_t width, std::uint32_t value)
{
    std::string field;
    for (std::size_t i = 0; i < width; ++i)
        field += char((value >> (8 * i)) & 0xff);
    return bytes.replace(at, width, field);
}

// The damaged bytes, made from the good file's.
using Content = std::function<std::string(const std::string& good)>;

// Ignores the good file. The bytes are captured by value because the returned function outlives
// the parameter.
Content fixed(std::string bytes)
{
    return [bytes](const std::string&) { return bytes; };
}

Content firstBytes(std::size_t count)
{
    return [count](const std::string& good) { return good.substr(0, count); };
}

// The count must not exceed the good file's size: the unsigned subtraction would wrap and substr
// would then return the whole file.
Content shortBy(std::size_t count)
{
    return [count](const std::string& good) { return good.substr(0, good.size() - count); };
}

Content field32Set(std::size_t at, std::uint32_t value)
{
    return [at, value](const std::string& good) { return withField(good, at, 4, value); };
}

// Why the bytes are refused: the message's reason is worked out from the damaged bytes.
enum class Why { Unreadable, SizeDisagrees, TooLarge };

// Only the reasons that quote the announced size read the header, so an Unreadable row may be
// shorter than six bytes, even empty. For "BM not really a bitmap", bytes 2 to 5 are " not", or
// 0x746f6e20: 1953459744 announced bytes, far above 65536, hence TooLarge.
std::string reasonFor(Why why, const std::string& bytes)
{
    switch (why) {
    case Why::Unreadable:
        return kUnreadable;
    case Why::SizeDisagrees:
        return "its header announces " + std::to_string(field32(bytes, kFileSizeField)) + " bytes, but it holds "
            + std::to_string(bytes.size());
    case Why::TooLarge:
        return "its header announces " + std::to_string(field32(bytes, kFileSizeField))
            + " bytes, more than a value image's " + std::to_string(kValueImageMax);
    }
    // Each enumerator returns inside the switch, so none of them gets here.
    return {};
}

struct Case {
    const char* name;
    Content content;
    Why why;
};

TEST(ReadBack, OurOwnFileReadsBackPixelForPixel)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "PNums.BMP";
    EXPECT_EQ(workflow::writeValueImageFile(valueImage(), file).convertToFormat(QImage::Format_RGB32), valueImage());
    const std::string bytes = fileBytes(file);
    // The SizeDisagrees rows depend on this: a cut or a changed size field is wrong only because
    // the undamaged file announces its true length.
    EXPECT_EQ(field32(bytes, kFileSizeField), bytes.size());
    EXPECT_EQ(workflow::decodeValueImage(QByteArray::fromStdString(bytes), file).convertToFormat(QImage::Format_RGB32),
              valueImage());
}

// Every way a value image can come back wrong: each is refused with the path and the reason.
TEST(ReadBackFails, WithAFileErrorNamingThePath)
{
    // The rows also pin which reason wins when several apply. An announced size over the limit is
    // reported as TooLarge even if it disagrees with the length too. A cut at 30 bytes leaves the
    // info header incomplete but is reported by its size, while a cut at 10, inside the file
    // header, is Unreadable.
    const std::vector<Case> rows{
        {.name = "Empty", .content = fixed(""), .why = Why::Unreadable},
        {.name = "Text", .content = fixed("PNums 112233445\n"), .why = Why::Unreadable},
        {.name = "TextStartingLikeABitmap", .content = fixed("BM not really a bitmap"), .why = Why::TooLarge},
        {.name = "PngBytes",
         .content = [](const std::string&) { return pngBytes(); },
         .why = Why::Unreadable},
        {.name = "CutInTheFileHeader", .content = firstBytes(10), .why = Why::Unreadable},
        {.name = "CutInTheInfoHeader", .content = firstBytes(30), .why = Why::SizeDisagrees},
        {.name = "HeadersWithoutPixels", .content = firstBytes(kHeadersSize), .why = Why::SizeDisagrees},
        {.name = "CutHalfWayThroughThePixels",
         .content = [](const std::string& good) { return good.substr(0, good.size() / 2); },
         .why = Why::SizeDisagrees},
        {.name = "OneByteShort", .content = shortBy(1), .why = Why::SizeDisagrees},
        {.name = "OneByteLonger",
         .content = [](const std::string& good) { return good + '\0'; },
         .why = Why::SizeDisagrees},
        {.name = "FileSizeSaysLonger",
         .content = [](const std::string& good) {
             // The raised figure must stay within kValueImageMax, or the row would be refused as
             // TooLarge instead.
             return withField(good, kFileSizeField, 4, field32(good, kFileSizeField) + 4096);
         },
         .why = Why::SizeDisagrees},
        {.name = "FileSizeSaysShorter",
         .content = field32Set(kFileSizeField, kHeadersSize),
         .why = Why::SizeDisagrees},
        // Refused on the header alone, whether or not the bytes are there.
        {.name = "FileSizeSaysMoreThanAValueImageMayHold",
         .content = field32Set(kFileSizeField, 0xffffffff),
         .why = Why::TooLarge},
        {.name = "LargerThanAValueImageMayBe",
         .content = [](const std::string& good) {
             // Adding 65536 bytes to a file that is not empty passes the limit whatever the good
             // file's size.
             const std::string large = good + std::string(kValueImageMax, '\0');
             // Announces the new length correctly, so that only the limit is left to refuse it.
             return withField(large, kFileSizeField, 4, std::uint32_t(large.size()));
         },
         .why = Why::TooLarge},
        {.name = "HeightSaysMoreRowsThanThere",
         .content = field32Set(kHeightField, 2 * kValueHeight),
         .why = Why::Unreadable},
        {.name = "HeightSaysFewerRowsThanThere",
         .content = field32Set(kHeightField, kValueHeight / 2),
         .why = Why::Unreadable},
        {.name = "WidthSaysWider",
         .content = field32Set(kWidthField, kValueWidth + 1),
         .why = Why::Unreadable},
        {.name = "ZeroWidth", .content = field32Set(kWidthField, 0), .why = Why::Unreadable},
        {.name = "HugeDimensions",
         .content = [](const std::string& good) {
             // The largest signed 32-bit value for both sides, whose product does not fit in 32
             // bits. The announced file size stays true, so the refusal has to come from the
             // dimensions.
             return withField(withField(good, kWidthField, 4, 0x7fffffff), kHeightField, 4, 0x7fffffff);
         },
         .why = Why::Unreadable},
        {.name = "PixelsStartPastTheEnd",
         .content = [](const std::string& good) {
             // One past the length, while the file size field still agrees with it: only the pixel
             // offset is wrong.
             return withField(good, kPixelOffsetField, 4, std::uint32_t(good.size() + 1));
         },
         .why = Why::Unreadable},
        {.name = "UnknownBitCount",
         .content = [](const std::string& good) { return withField(good, kBitCountField, 2, 7); },
         .why = Why::Unreadable},
    };
    // The test writes nothing here: decodeValueImage gets the bytes directly, and the path only
    // has to turn up in the error.
    const fs::path file = fs::current_path() / "Name.BMP";
    const std::string good = writtenBitmap();
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        // Kept in a variable because reasonFor needs the very bytes that were decoded.
        const std::string bytes = row.content(good);
        try {
            const QImage read = workflow::decodeValueImage(QByteArray::fromStdString(bytes), file);
            // Reached only if the damaged bytes were accepted. The failure is not fatal, so the
            // remaining rows still run; an exception other than FileError would end the test.
            ADD_FAILURE() << "read as a " << read.width() << " x " << read.height() << " picture";
        } catch (const FileError& error) {
            EXPECT_EQ(error.action(), FileError::Action::Read);
            EXPECT_EQ(error.file(), file);
            EXPECT_EQ(std::string(error.what()),
                      "cannot read value image \"" + file.string() + "\": " + reasonFor(row.why, bytes));
        }
    }
}

} // namespace
