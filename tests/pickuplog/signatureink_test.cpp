/*
 * Ink text is turned into pictures, SVG and InkML here, and each result is checked against the
 * strokes it came from. The text comes either from sim::SignatureData::write on hand-made ink or
 * from a simulated pad that is drawn on with a pen. It then passes through decodeInk or an
 * exporter, and the result is read back with QImage or QXmlStreamReader to be compared with the
 * source points. Separate cases cover the conversion between UTF-16 units and WTF-8, and texts
 * that must be refused.
 */
#include "pickuplog/signatureink.h"

#include "sim/deviceprofile.h"
#include "sim/ink.h"
#include "sim/signaturedata.h"
#include "tests/sim/simfixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using pickuplog::DecodedInk;
using pickuplog::decodeInk;
using simtest::inkAt;
using simtest::kInkArea;

namespace {

// Bytes that are no PNG give a null image of size 0 by 0, which the size assertions in the picture
// tests catch before any pixel is read.
QImage imageOf(const std::vector<unsigned char>& png)
{
    return QImage::fromData(png.data(), int(png.size()), "PNG");
}

// Strokes of the shapes a signature has: a slant, a long level line, a curve, a dot.
struct PenStroke {
    std::vector<QPoint> points;
    // One pressure holds for the whole stroke, from its pen down to its pen up.
    double pressure;
};
const std::vector<PenStroke>& signatureStrokes()
{
    // Static storage keeps the returned reference valid after the call. The last stroke has a
    // single point, so the pen goes down and up there without a move.
    static const std::vector<PenStroke> strokes = {
        {{inkAt(5, 5), inkAt(20, 40), inkAt(35, 10)}, 0.8},
        {{inkAt(50, 25), inkAt(120, 25), inkAt(121, 26)}, 0.3},
        {{inkAt(140, 40), inkAt(150, 20), inkAt(165, 8), inkAt(180, 12), inkAt(190, 35)}, 1.0},
        {{inkAt(210, 30)}, 0.5},
    };
    return strokes;
}

// Ink written straight, for the exports: strokes of one point and many, times that repeat.
sim::Ink handInk()
{
    sim::Ink ink;
    const auto stroke = [&ink](std::vector<sim::InkPoint> points) {
        // The start index must be taken before the points are appended. With strokes of 4, 1 and 2
        // points the starts become 0, 4 and 5.
        ink.strokeStarts.push_back(ink.points.size());
        ink.points.insert(ink.points.end(), points.begin(), points.end());
    };
    // Each point is x, y, pressure in thousandths and time. The values reach both pressure ends, 0
    // and 1000, and go back from the far corner to the origin; time 5 occurs twice, so equal times
    // must survive.
    stroke({{10, 20, 0, 0}, {11, 21, 125, 5}, {319, 239, 1000, 5}, {0, 0, 999, 17}});
    stroke({{100, 200, 500, 0}});
    stroke({{40, 50, 1, 0}, {60, 50, 750, 4294967}});
    return ink;
}

// ---- The units between the seam's WTF-8 and UTF-16 ------------------------------------------

struct UnitsCase {
    const char* name;
    std::vector<std::uint16_t> units;
    std::string wtf8;
};

class UnitsRoundTrip : public testing::TestWithParam<UnitsCase> {};

TEST_P(UnitsRoundTrip, KeepsEveryUnit)
{
    // Both directions are compared with fixed bytes, so an error that cancels itself out in a
    // round trip still fails.
    const UnitsCase& c = GetParam();
    EXPECT_EQ(pickuplog::wtf8OfUnits(c.units), c.wtf8);
    EXPECT_EQ(pickuplog::unitsOfWtf8(c.wtf8), c.units);
}

// A high unit directly followed by a low one becomes one four-byte character: D83D DD8A is
// U+1F58A. A unit that is alone, in reversed order or split from its partner by another unit takes
// three bytes of its own. Strings holding NUL need an explicit length, as construction from a
// plain literal would stop at the first one. The "b" stands in its own literal because it would
// otherwise be read as a further hex digit of \x8A.
INSTANTIATE_TEST_SUITE_P(Texts, UnitsRoundTrip,
    testing::Values(
        UnitsCase{"empty", {}, ""},
        UnitsCase{"ascii", {'v', 'e', 'l', '\n'}, "vel\n"},
        UnitsCase{"twoAndThreeBytes", {0xE9, 0x20AC, 0xFFFF}, "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
        UnitsCase{"nonBmpPair", {'a', 0xD83D, 0xDD8A, 'b'}, "a\xF0\x9F\x96\x8A" "b"},
        UnitsCase{"loneHigh", {'x', 0xD800, 'y'}, "x\xED\xA0\x80y"},
        UnitsCase{"loneLow", {0xDFFF}, "\xED\xBF\xBF"},
        UnitsCase{"highAtTheEnd", {'x', 0xDBFF}, "x\xED\xAF\xBF"},
        UnitsCase{"lowBeforeHigh", {0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},
        UnitsCase{"embeddedNul", {'a', 0, 'b', 0}, std::string("a\0b\0", 4)},
        UnitsCase{"binaryInk", {0x0000, 0xFFFE, 0xD800, 0x0001, 0xDC01}, std::string("\0\xEF\xBF\xBE\xED\xA0\x80\x01\xED\xB0\x81", 11)}),
    [](const testing::TestParamInfo<UnitsCase>& info) { return std::string(info.param.name); });

TEST(Units, WellFormedTextIsItsUtf8)
{
    const QString text = QStringLiteral("Zoë Ångström \U0001F58A 名前");
    // QString::size() counts UTF-16 units, not characters, so the pen symbol adds two entries.
    const std::vector<std::uint16_t> units(text.utf16(), text.utf16() + text.size());
    EXPECT_EQ(pickuplog::wtf8OfUnits(units), text.toStdString());
    EXPECT_EQ(pickuplog::unitsOfWtf8(text.toStdString()), units);
}

TEST(Units, TextThatIsNotWtf8IsRefusedNotReplaced)
{
    // In order: a continuation byte with no lead, overlong forms in two and three bytes, U+110000
    // just past the last code point, a lead byte that is never valid, a cut-off sequence, and a
    // lead followed by an ordinary letter.
    for (const std::string& bad : {std::string("\x80"), std::string("a\xC0\x80"), std::string("\xE0\x80\x80"),
                                  std::string("\xF4\x90\x80\x80"), std::string("\xF5\x80\x80\x80"),
                                  std::string("\xE2\x82"), std::string("\xC3z"),
                                  // a pair is one character in WTF-8, never two encoded surrogates
                                  std::string("\xED\xA0\x80\xED\xB0\x80")}) {
        EXPECT_THROW(pickuplog::unitsOfWtf8(bad), std::invalid_argument) << testing::PrintToString(bad);
    }
}

// ---- The pictures -----------------------------------------------------------------------------

// The pad's own display after the strokes, against the picture drawn from its ink text alone.
TEST(PadPicture, HasExactlyThePixelsThePadDrew)
{
    simtest::Device d;
    simtest::startUpAndSwitchOn(d);
    // Taken before any pen event, so that what the form itself shows can be told apart from ink.
    const QImage before = d.pad.display();
    for (const PenStroke& stroke : signatureStrokes()) {
        d.now += 5;
        d.pad.penDown(stroke.points.front(), stroke.pressure);
        // Starts at 1 because penDown has already used the first point. For the one-point stroke
        // the loop does not run.
        for (std::size_t i = 1; i < stroke.points.size(); ++i) {
            d.now += 5;
            d.pad.penMove(stroke.points[i], stroke.pressure);
        }
        d.now += 5;
        d.pad.penUp(stroke.points.back(), stroke.pressure);
    }
    const QImage after = d.pad.display();
    const std::string text = d.control.SignatureData();

    const std::optional<DecodedInk> ink = decodeInk(text);
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->strokes, signatureStrokes().size());
    EXPECT_EQ(ink->points, sim::SignatureData::pointCount(text));
    const QImage picture = imageOf(ink->padPng);
    ASSERT_EQ(picture.size(), QSize(sim::DeviceProfile::kWidth, sim::DeviceProfile::kHeight));
    // One bit a pixel: this picture has no grey edges, which is what allows an exact comparison
    // with the display.
    EXPECT_EQ(picture.depth(), 1);

    int inkPixels = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The form's own black (the signature line) may lie under the ink.
            const bool drawnByPad = simtest::isBlack(after, x, y) && !simtest::isBlack(before, x, y);
            const bool inked = simtest::isBlack(picture, x, y);
            // Where the form was already black, the display cannot show whether ink was added, so
            // the picture only has to keep its ink inside the ink area. Everywhere else the two
            // must agree exactly.
            if (simtest::isBlack(before, x, y))
                ASSERT_TRUE(!inked || kInkArea.contains(x, y)) << "at " << x << "," << y;
            else
                ASSERT_EQ(inked, drawnByPad) << "at " << x << "," << y;
            inkPixels += inked;
        }
    }
    // Two blank pictures would agree on every pixel; this makes sure there was ink to compare.
    EXPECT_GT(inkPixels, 150);
}

// Where the pixel lies from the closest segment of its stroke, in pad pixels.
double distanceToInk(const sim::Ink& ink, QPointF at)
{
    double best = 1e9;
    for (std::size_t s = 0; s < ink.strokeCount(); ++s) {
        for (std::size_t i = ink.strokeStarts[s]; i < ink.strokeEnd(s); ++i) {
            const QPointF b(ink.points[i].x + 0.5, ink.points[i].y + 0.5);
            // The first point of a stroke is paired with itself, which gives a segment of no
            // length. A one-point stroke is thus measured as a dot, and no segment joins one
            // stroke to the next.
            const QPointF a = i == ink.strokeStarts[s] ? b : QPointF(ink.points[i - 1].x + 0.5, ink.points[i - 1].y + 0.5);
            const QPointF ab = b - a;
            // This is the squared length, the divisor that turns the dot product into a fraction
            // of the segment.
            const double length = QPointF::dotProduct(ab, ab);
            // The clamp keeps the nearest place on the segment. From (40.5, 50.5) to (60.5, 50.5),
            // a pixel at (70.5, 52.5) gives 600 / 400 = 1.5, cut to 1, so the distance is taken
            // from the end point: about 10.2. The zero test avoids dividing by zero for a dot.
            const double t = length == 0 ? 0 : std::clamp(QPointF::dotProduct(at - a, ab) / length, 0.0, 1.0);
            const QPointF d = at - (a + t * ab);
            best = std::min(best, std::hypot(d.x(), d.y()));
        }
    }
    return best;
}

TEST(LargePicture, InkLiesAlongTheStrokesAndCoversEveryPoint)
{
    const sim::Ink ink = handInk();
    const std::optional<DecodedInk> decoded = decodeInk(sim::SignatureData::write(ink));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->points, ink.points.size());
    EXPECT_EQ(decoded->strokes, ink.strokeCount());
    // One byte a pixel lets the loop below read brightness straight from the scan line.
    const QImage picture = imageOf(decoded->largePng).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(picture.size(), QSize(4 * sim::DeviceProfile::kWidth, 4 * sim::DeviceProfile::kHeight));

    for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            if (row[x] < 250) {   // any ink, anti-aliased edges included
                // Dividing by 4 takes the pixel's centre back to pad units: column 42 becomes
                // 10.625, close to the centre 10.5 of pad column 10.
                const double away = distanceToInk(ink, QPointF((x + 0.5) / 4, (y + 0.5) / 4));
                ASSERT_LT(away, 1.5) << "ink at " << x << "," << y;
            }
        }
    }
    // The reverse check: the loop above would accept a picture with strokes missing. Points of
    // pressure 0 must be dark here too.
    for (const sim::InkPoint& p : ink.points) {
        const int x = std::min(4 * p.x + 2, picture.width() - 1);
        const int y = std::min(4 * p.y + 2, picture.height() - 1);
        EXPECT_LT(picture.pixelColor(x, y).lightness(), 128) << "point " << p.x << "," << p.y;
    }
}

// Dark pixels across a level stroke, in one column of the large picture.
int thicknessAt(const QImage& picture, int x, int yFrom, int yTo)
{
    int dark = 0;
    // Both end rows are counted.
    for (int y = yFrom; y <= yTo; ++y)
        dark += picture.pixelColor(x, y).lightness() < 128;
    return dark;
}

TEST(LargePicture, StrokesGrowWithPressure)
{
    sim::Ink ink;
    // Three level strokes at light, middle and full pressure, and one that presses harder as it goes.
    const std::vector<unsigned> pressures = {50, 500, 1000};
    // The strokes lie at y 40, 80 and 120, which is 160 rows apart in the large picture, so a
    // window of 20 rows either side meets only its own stroke.
    for (std::size_t k = 0; k < pressures.size(); ++k) {
        const auto y = std::int16_t(40 + 40 * k);
        ink.strokeStarts.push_back(ink.points.size());
        ink.points.push_back({20, y, std::uint16_t(pressures[k]), 0});
        ink.points.push_back({300, y, std::uint16_t(pressures[k]), 100});
    }
    // The fourth stroke has eleven points from x 20 to 300, with pressure rising from 0 to 1000 in
    // steps of 100.
    ink.strokeStarts.push_back(ink.points.size());
    for (int i = 0; i <= 10; ++i)
        ink.points.push_back({std::int16_t(20 + 28 * i), 200, std::uint16_t(100 * i), std::uint32_t(10 * i)});

    const std::optional<DecodedInk> decoded = decodeInk(sim::SignatureData::write(ink));
    ASSERT_TRUE(decoded);
    const QImage picture = imageOf(decoded->largePng);
    // Starting from 0 means the lightest stroke must also leave at least one dark pixel.
    int previous = 0;
    for (std::size_t k = 0; k < pressures.size(); ++k) {
        const int centre = 4 * (40 + 40 * int(k)) + 2;
        const int thickness = thicknessAt(picture, 4 * 160, centre - 20, centre + 20);
        EXPECT_GT(thickness, previous) << "pressure " << pressures[k];
        previous = thickness;
    }
    // Column 40 lies where pressure is between 0 and 100, column 290 where it is between 900 and
    // 1000.
    EXPECT_LT(thicknessAt(picture, 4 * 40, 4 * 200 - 20, 4 * 200 + 20), thicknessAt(picture, 4 * 290, 4 * 200 - 20, 4 * 200 + 20));
}

// ---- The exports ------------------------------------------------------------------------------

TEST(InkmlExport, ReadsBackToTheSamePoints)
{
    const sim::Ink ink = handInk();
    const std::string inkml = pickuplog::inkInkml(sim::SignatureData::write(ink));
    const QString kInkml = QStringLiteral("http://www.w3.org/2003/InkML");

    QXmlStreamReader xml(QByteArray::fromStdString(inkml));
    QStringList channels;
    sim::Ink read;
    bool sawInk = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"ink") {
            EXPECT_EQ(xml.namespaceUri(), kInkml);
            sawInk = true;
        } else if (xml.name() == u"channel") {
            channels << xml.attributes().value(QStringLiteral("name")).toString();
        } else if (xml.name() == u"trace") {
            EXPECT_EQ(xml.namespaceUri(), kInkml);
            read.strokeStarts.push_back(read.points.size());
            // Points are separated by commas and their values by single spaces; trimming allows
            // for white space around a comma.
            for (const QString& point : xml.readElementText().split(u',')) {
                const QStringList v = point.trimmed().split(u' ');
                // Must stop the test before v[3] is read from a short list.
                ASSERT_EQ(v.size(), 4) << point.toStdString();
                // Force is written as a fraction, so 0.125 reads back as 125. Rounding is needed
                // because a product that falls just below a whole number would otherwise lose one.
                read.points.push_back({std::int16_t(v[0].toInt()), std::int16_t(v[1].toInt()),
                                       std::uint16_t(std::lround(v[2].toDouble() * 1000)), v[3].toUInt()});
            }
        }
    }
    // The reader also reports its end after a parse error, so malformed text leaves the loop
    // quietly and shows up only here.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(sawInk);
    // The channel order gives the four values of each point their meaning.
    EXPECT_EQ(channels, (QStringList{"X", "Y", "F", "T"}));
    EXPECT_EQ(read, ink);
}

TEST(SvgExport, ParsesWithOnePathAStrokeWiderWhereThePenPressedHarder)
{
    const sim::Ink ink = handInk();
    const std::string svg = pickuplog::inkSvg(sim::SignatureData::write(ink));
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    std::vector<double> widths;
    std::vector<QString> starts;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"svg") {
            EXPECT_EQ(xml.namespaceUri(), u"http://www.w3.org/2000/svg");
            EXPECT_EQ(xml.attributes().value(QStringLiteral("viewBox")), u"0 0 320 240");
        } else if (xml.name() == u"path") {
            widths.push_back(xml.attributes().value(QStringLiteral("stroke-width")).toDouble());
            // Keeps the first two space-separated parts of the path, its opening move. Pad point
            // 10, 20 is expected at its pixel centre, "M10.5 20.5".
            starts.push_back(xml.attributes().value(QStringLiteral("d")).toString().section(u' ', 0, 1));
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Stops the test before the widths are indexed below.
    ASSERT_EQ(widths.size(), ink.strokeCount());
    EXPECT_EQ(starts, (std::vector<QString>{"M10.5 20.5", "M100.5 200.5", "M40.5 50.5"}));
    // mean pressures 0.531, 0.5, 0.375
    EXPECT_LT(widths[2], widths[1]);
    EXPECT_LT(widths[1], widths[0]);
}

// A control's own ink, or text that is nearly ours: kept as text alone, nothing drawn.
TEST(ForeignInk, IsNotDecodedAndNotExported)
{
    const std::string ours = sim::SignatureData::write(handInk());
    // The near misses are another version number, a text cut short by three characters, an x of
    // 320 where handInk goes up to 319, and an extra line after a complete text.
    for (const std::string& foreign : {std::string(), std::string("\0\x01\xEF\xBF\xBE" "binary", 11),
                                      std::string("velnor-ink 2\nink 0 0\n"), ours.substr(0, ours.size() - 3),
                                      std::string("velnor-ink 1\nink 1 1\nstroke 1\n320 0 0.500 0\n"),
                                      ours + "trailing\n"}) {
        // Refusal takes two forms: decodeInk returns an empty optional, while both exporters
        // throw.
        EXPECT_FALSE(decodeInk(foreign)) << testing::PrintToString(foreign);
        EXPECT_THROW(pickuplog::inkSvg(foreign), std::invalid_argument);
        EXPECT_THROW(pickuplog::inkInkml(foreign), std::invalid_argument);
    }
}

} // namespace
