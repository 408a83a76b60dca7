#include "pickuplog/signatureink.h"

#include "files/utf16.h"
#include "pickuplog/inkpng.h"

#include "sim/deviceprofile.h"
#include "sim/ink.h"
#include "sim/onebitsurface.h"
#include "sim/signaturedata.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>

namespace pickuplog {

namespace {


// The larger picture: the pad's pixels four times over, so a stroke's width can follow its
// pressure between a thin line at the lightest touch and a full pad pixel and more at the firmest.
constexpr int kLargeScale = 4;
constexpr double kThinnestWidth = 0.4;   // pad pixels, at pressure 0
constexpr double kWidestWidth = 2.0;     // pad pixels, at full pressure

double widthAt(double pressureThousandths)
{
    return kThinnestWidth + (kWidestWidth - kThinnestWidth) * pressureThousandths / sim::DeviceProfile::kPressureLevels;
}

// A point of the pad drawn at its pixel's centre.
QPointF centreOf(const sim::InkPoint& p, double scale)
{
    return {(p.x + 0.5) * scale, (p.y + 0.5) * scale};
}

// One bit a pixel, 0 black, as the pad's surface already lays its rows out (the width is a
// whole number of bytes).
std::vector<unsigned char> monoPng(const QImage& mono)
{
    const auto rowBytes = std::size_t(mono.width() + 7) / 8;
    return greyscalePng(mono.width(), mono.height(), 1,
                        [&](int y) { return std::span<const unsigned char>(mono.constScanLine(y), rowBytes); });
}

// The same pixels the pad set on its display while the pen moved: a one-pixel line from each
// point to the next within a stroke, a dot for a stroke's first point.
QImage padPicture(const sim::Ink& ink)
{
    sim::OneBitSurface surface(sim::DeviceProfile::kWidth, sim::DeviceProfile::kHeight);
    for (std::size_t s = 0; s < ink.strokeCount(); ++s) {
        const std::size_t first = ink.strokeStarts[s];
        QPoint last(ink.points[first].x, ink.points[first].y);
        surface.drawLine(last, last, surface.bounds());
        for (std::size_t i = first + 1; i < ink.strokeEnd(s); ++i) {
            const QPoint at(ink.points[i].x, ink.points[i].y);
            surface.drawLine(last, at, surface.bounds());
            last = at;
        }
    }
    return surface.image();
}

// The part of the large picture the ink covers; the rest is white.
struct LargeCanvas {
    QImage image;   // ARGB32_Premultiplied, opaque
    QPoint origin;  // its top left in the large picture
};

// Anti-aliased, each segment as wide as the mean pressure of its two ends, with round caps so
// that segments of different widths join without gaps. Painted in the painter's own format and
// over the ink's bounds alone: on the whole picture, or in greyscale, painting took several
// times what the rest of the record takes.
LargeCanvas largePicture(const sim::Ink& ink)
{
    if (ink.points.empty())
        return {};
    const QRect whole(0, 0, sim::DeviceProfile::kWidth * kLargeScale, sim::DeviceProfile::kHeight * kLargeScale);
    int left = whole.right(), top = whole.bottom(), right = 0, bottom = 0;
    for (const sim::InkPoint& p : ink.points) {
        left = std::min<int>(left, p.x);
        right = std::max<int>(right, p.x);
        top = std::min<int>(top, p.y);
        bottom = std::max<int>(bottom, p.y);
    }
    const int margin = int(std::ceil(kWidestWidth * kLargeScale / 2)) + 2;
    QRect bounds = QRect(QPoint(left * kLargeScale, top * kLargeScale),
                         QPoint((right + 1) * kLargeScale - 1, (bottom + 1) * kLargeScale - 1))
                       .adjusted(-margin, -margin, margin, margin)
                       .intersected(whole);
    // Even edges, so that the canvas packs into whole bytes of two pixels (the picture's width is even).
    bounds.setLeft(bounds.left() & ~1);
    bounds.setRight(bounds.right() | 1);
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    // Not QImage::fill, which hands a large image to a pool of threads: waking them costs more
    // than the whole picture.
    std::memset(image.bits(), 0xFF, std::size_t(image.sizeInBytes()));
    QPainter painter(&image);
    painter.translate(-bounds.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    for (std::size_t s = 0; s < ink.strokeCount(); ++s) {
        const std::size_t first = ink.strokeStarts[s];
        const std::size_t end = ink.strokeEnd(s);
        if (end - first == 1) {
            const sim::InkPoint& p = ink.points[first];
            const double radius = widthAt(p.pressure) * kLargeScale / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawEllipse(centreOf(p, kLargeScale), radius, radius);
            painter.setBrush(Qt::NoBrush);
            continue;
        }
        // Segments of one width go as one polyline: a call per segment would cost more than the
        // rest of the record. Widths in steps of an eighth of a large pixel, finer than shows.
        QPolygonF run;
        int runWidth = -1;
        const auto flush = [&] {
            if (run.size() < 2)
                return;
            pen.setWidthF(runWidth / 8.0);
            painter.setPen(pen);
            painter.drawPolyline(run);
        };
        for (std::size_t i = first + 1; i < end; ++i) {
            const sim::InkPoint& a = ink.points[i - 1];
            const sim::InkPoint& b = ink.points[i];
            const int width = int(std::lround(widthAt((a.pressure + b.pressure) / 2.0) * kLargeScale * 8));
            if (width != runWidth) {
                flush();
                run.clear();
                run << centreOf(a, kLargeScale);
                runWidth = width;
            }
            run << centreOf(b, kLargeScale);
        }
        flush();
    }
    painter.end();
    return {image, bounds.topLeft()};
}

// Sixteen greys are plenty for anti-aliased black on white, and halve what deflate reads.
std::vector<unsigned char> largePng(const LargeCanvas& canvas)
{
    const int width = sim::DeviceProfile::kWidth * kLargeScale;
    const int height = sim::DeviceProfile::kHeight * kLargeScale;
    const auto rowBytes = std::size_t(width + 1) / 2;
    const std::vector<unsigned char> white(rowBytes, 0xFF);
    std::vector<unsigned char> row(white);
    const QImage& image = canvas.image;
    const QRect inked = image.isNull() ? QRect() : QRect(canvas.origin, image.size());
    const int canvasWidth = image.width();
    return greyscalePng(width, height, 4, [&](int y) -> std::span<const unsigned char> {
        if (y < inked.top() || y > inked.bottom())
            return white;
        // The canvas starts at an even column and is an even number wide: whole bytes.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y - inked.top()));
        unsigned char* out = row.data() + inked.left() / 2;
        for (int x = 0; x < canvasWidth; x += 2)
            *out++ = static_cast<unsigned char>((qGreen(line[x]) & 0xF0) | qGreen(line[x + 1]) >> 4);
        return row;
    });
}

// The ink of a text the exports were asked for; anything not the simulated pad's is refused.
sim::Ink readForExport(std::string_view inkText)
{
    if (inkText.empty())
        throw std::invalid_argument("the signature holds no ink");
    try {
        return sim::SignatureData::read(inkText);
    } catch (const sim::SignatureData::Malformed& e) {
        throw std::invalid_argument(std::string("the signature is not in the simulated pad's ink format (") + e.what() + ")");
    }
}

// Pixel centres and widths in the SVG have at most two decimals: 0.01 of a pad pixel is finer
// than any screen shows.
std::string decimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out(text);
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out;
}

std::string pressureText(unsigned thousandths)
{
    const std::string fraction = std::to_string(thousandths % 1000);
    return std::to_string(thousandths / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

} // namespace

std::vector<std::uint16_t> unitsOfWtf8(std::string_view text)
{
    try {
        const std::u16string units = unicode::wtf8ToUnits(text);
        return {units.begin(), units.end()};
    } catch (const unicode::ConversionError& e) {
        throw std::invalid_argument(std::string("the signature's text: ") + e.what());
    }
}

std::string wtf8OfUnits(const std::vector<std::uint16_t>& units)
{
    const std::u16string text(units.begin(), units.end());
    return unicode::unitsToWtf8(text);
}

std::optional<DecodedInk> decodeInk(std::string_view inkText)
{
    if (inkText.empty())
        return std::nullopt;
    sim::Ink ink;
    try {
        sim::SignatureData::read(inkText, ink);
    } catch (const sim::SignatureData::Malformed&) {
        return std::nullopt;   // a control's own format: the record keeps the text alone
    }
    DecodedInk decoded;
    decoded.points = ink.points.size();
    decoded.strokes = ink.strokeCount();
    decoded.padPng = monoPng(padPicture(ink));
    decoded.largePng = largePng(largePicture(ink));
    return decoded;
}

std::string inkSvg(std::string_view inkText)
{
    const sim::Ink ink = readForExport(inkText);
    const std::string width = std::to_string(sim::DeviceProfile::kWidth);
    const std::string height = std::to_string(sim::DeviceProfile::kHeight);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
                      + width + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height + "\">\n"
                      + "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"white\"/>\n"
                      + "<g fill=\"none\" stroke=\"black\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    // A path has one width, so each stroke's is that of its mean pressure.
    for (std::size_t s = 0; s < ink.strokeCount(); ++s) {
        const std::size_t first = ink.strokeStarts[s];
        const std::size_t end = ink.strokeEnd(s);
        double pressure = 0;
        std::string data;
        for (std::size_t i = first; i < end; ++i) {
            const QPointF at = centreOf(ink.points[i], 1);
            data += (i == first ? "M" : " L") + decimal(at.x()) + " " + decimal(at.y());
            pressure += ink.points[i].pressure;
        }
        if (end - first == 1)
            data += " l0 0";   // a round cap on an empty segment: a dot
        out += "<path stroke-width=\"" + decimal(widthAt(pressure / double(end - first))) + "\" d=\"" + data + "\"/>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}

std::string inkInkml(std::string_view inkText)
{
    const sim::Ink ink = readForExport(inkText);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<ink xmlns=\"http://www.w3.org/2003/InkML\">\n"
                      "  <definitions>\n"
                      "    <context xml:id=\"pad\">\n"
                      "      <traceFormat>\n"
                      "        <channel name=\"X\" type=\"integer\" min=\"0\" max=\""
                      + std::to_string(sim::DeviceProfile::kWidth - 1) + "\"/>\n"
                      + "        <channel name=\"Y\" type=\"integer\" min=\"0\" max=\""
                      + std::to_string(sim::DeviceProfile::kHeight - 1) + "\"/>\n"
                      + "        <channel name=\"F\" type=\"decimal\" min=\"0\" max=\"1\"/>\n"
                        "        <channel name=\"T\" type=\"integer\" units=\"ms\"/>\n"
                        "      </traceFormat>\n"
                        "    </context>\n"
                        "  </definitions>\n";
    // T counts from each stroke's first point, as the pad gives it.
    for (std::size_t s = 0; s < ink.strokeCount(); ++s) {
        out += "  <trace contextRef=\"#pad\">";
        for (std::size_t i = ink.strokeStarts[s]; i < ink.strokeEnd(s); ++i) {
            const sim::InkPoint& p = ink.points[i];
            if (i != ink.strokeStarts[s])
                out += ", ";
            out += std::to_string(p.x) + " " + std::to_string(p.y) + " " + pressureText(p.pressure) + " " + std::to_string(p.time);
        }
        out += "</trace>\n";
    }
    out += "</ink>\n";
    return out;
}

} // namespace pickuplog
