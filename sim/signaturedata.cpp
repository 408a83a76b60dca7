#include "signaturedata.h"

#include "deviceprofile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace sim {

namespace {

constexpr int kPressureDecimals = 3;
static_assert(DeviceProfile::kPressureLevels == 1000, "three decimals hold exactly the pressure levels");

void appendNumber(std::string& out, std::uint64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendPressure(std::string& out, unsigned thousandths)
{
    out += char('0' + thousandths / 1000);
    out += '.';
    out += char('0' + thousandths / 100 % 10);
    out += char('0' + thousandths / 10 % 10);
    out += char('0' + thousandths % 10);
}

[[noreturn]] void fail(std::size_t line, const std::string& what)
{
    throw SignatureData::Malformed("line " + std::to_string(line) + ": " + what);
}

// Walks the text line by line and each line field by field.
class Cursor {
public:
    explicit Cursor(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos == m_text.size(); }
    std::size_t lineNumber() const { return m_line; }

    // The next line without its ending; the text must not stop inside a line.
    std::string_view nextLine()
    {
        ++m_line;
        const std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            fail(m_line, "the line has no end: the text is cut short");
        std::string_view line = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 0;
};

// The next space-separated field of a line, or nullopt when the line has none left.
std::optional<std::string_view> field(std::string_view& line)
{
    if (line.empty())
        return std::nullopt;
    const std::size_t space = line.find(' ');
    const std::string_view out = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    return out;
}

// A whole field as a decimal number with no sign; nullopt for anything else, or above max.
std::optional<std::uint64_t> number(std::optional<std::string_view> text, std::uint64_t max)
{
    if (!text || text->empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc{} || end != text->data() + text->size() || value > max)
        return std::nullopt;
    return value;
}

// "0", "1", "0.5", "0.125", "1.000": thousandths, or nullopt.
std::optional<unsigned> pressure(std::optional<std::string_view> text)
{
    if (!text || text->empty() || (*text)[0] < '0' || (*text)[0] > '9')
        return std::nullopt;
    unsigned whole = unsigned((*text)[0] - '0');
    std::string_view rest = text->substr(1);
    unsigned fraction = 0;
    if (!rest.empty()) {
        if (rest[0] != '.' || rest.size() < 2 || rest.size() > 1 + kPressureDecimals)
            return std::nullopt;
        unsigned scale = 100;
        for (const char c : rest.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            fraction += unsigned(c - '0') * scale;
            scale /= 10;
        }
    }
    const unsigned value = whole * 1000 + fraction;
    if (value > unsigned(DeviceProfile::kPressureLevels))
        return std::nullopt;
    return value;
}

} // namespace

std::string SignatureData::write(const Ink& ink)
{
    std::string out;
    out.reserve(32 + ink.strokeCount() * 12 + ink.points.size() * 20);
    out += kMagic;
    out += ' ';
    appendNumber(out, kVersion);
    out += "\nink ";
    appendNumber(out, ink.strokeCount());
    out += ' ';
    appendNumber(out, ink.points.size());
    out += '\n';
    for (std::size_t s = 0; s < ink.strokeCount(); ++s) {
        const std::size_t end = ink.strokeEnd(s);
        out += "stroke ";
        appendNumber(out, end - ink.strokeStarts[s]);
        out += '\n';
        for (std::size_t i = ink.strokeStarts[s]; i < end; ++i) {
            const InkPoint& p = ink.points[i];
            appendNumber(out, std::uint64_t(p.x));
            out += ' ';
            appendNumber(out, std::uint64_t(p.y));
            out += ' ';
            appendPressure(out, p.pressure);
            out += ' ';
            appendNumber(out, p.time);
            out += '\n';
        }
    }
    return out;
}

Ink SignatureData::read(std::string_view text)
{
    Ink ink;
    if (text.empty())
        return ink;
    if (text.size() > DeviceProfile::kMaxSignatureTextBytes) {
        throw Malformed("the text has " + std::to_string(text.size()) + " bytes, above the limit of "
                        + std::to_string(DeviceProfile::kMaxSignatureTextBytes) + " (64 MiB)");
    }

    Cursor cursor(text);
    {
        std::string_view line = cursor.nextLine();
        const auto magic = field(line);
        const auto version = number(field(line), UINT32_MAX);
        if (magic != kMagic || !version || !line.empty())
            fail(cursor.lineNumber(), "not ink text: expected \"velnor-ink 1\"");
        if (*version != kVersion)
            fail(cursor.lineNumber(), "version " + std::to_string(*version) + " is not supported (this pad reads 1)");
    }

    std::uint64_t strokes = 0;
    std::uint64_t points = 0;
    {
        std::string_view line = cursor.nextLine();
        const bool header = field(line) == std::optional<std::string_view>("ink");
        const auto s = number(field(line), UINT64_MAX);
        const auto p = number(field(line), UINT64_MAX);
        if (!header || !s || !p || !line.empty())
            fail(cursor.lineNumber(), "expected \"ink STROKES POINTS\"");
        strokes = *s;
        points = *p;
        if (points > DeviceProfile::kMaxInkPoints) {
            fail(cursor.lineNumber(), std::to_string(points) + " points are above the limit of "
                                          + std::to_string(DeviceProfile::kMaxInkPoints));
        }
        if (strokes > points || (points > 0 && strokes == 0))
            fail(cursor.lineNumber(), std::to_string(strokes) + " strokes cannot hold " + std::to_string(points) + " points");
    }
    // A point line has at least 8 bytes; never trust the header for more than the text can hold.
    ink.points.reserve(std::size_t(std::min<std::uint64_t>(points, text.size() / 8)));
    ink.strokeStarts.reserve(std::size_t(std::min<std::uint64_t>(strokes, text.size() / 8)));

    const std::size_t headerLine = cursor.lineNumber();
    for (std::uint64_t s = 0; s < strokes; ++s) {
        if (cursor.atEnd()) {
            fail(cursor.lineNumber() + 1, "the text ends after " + std::to_string(s) + " of " + std::to_string(strokes) + " strokes");
        }
        std::string_view line = cursor.nextLine();
        const bool isStroke = field(line) == std::optional<std::string_view>("stroke");
        const auto count = number(field(line), UINT64_MAX);
        if (!isStroke || !count || !line.empty())
            fail(cursor.lineNumber(), "expected \"stroke POINTS\"");
        if (*count == 0)
            fail(cursor.lineNumber(), "a stroke needs at least one point");
        if (*count > points - ink.points.size()) {
            fail(cursor.lineNumber(), "the strokes hold more than the " + std::to_string(points) + " points of line "
                                          + std::to_string(headerLine));
        }

        ink.strokeStarts.push_back(ink.points.size());
        std::uint32_t previous = 0;
        for (std::uint64_t i = 0; i < *count; ++i) {
            if (cursor.atEnd()) {
                fail(cursor.lineNumber() + 1, "the text ends after " + std::to_string(i) + " of " + std::to_string(*count)
                                                  + " points of a stroke");
            }
            std::string_view pointLine = cursor.nextLine();
            const auto xField = field(pointLine);
            const auto yField = field(pointLine);
            const auto pressureField = field(pointLine);
            const auto timeField = field(pointLine);
            if (!timeField || !pointLine.empty())
                fail(cursor.lineNumber(), "expected \"X Y PRESSURE MILLISECONDS\"");
            const auto x = number(xField, UINT32_MAX);
            const auto y = number(yField, UINT32_MAX);
            if (!x || !y)
                fail(cursor.lineNumber(), "x and y must be whole numbers");
            if (*x >= std::uint64_t(DeviceProfile::kWidth))
                fail(cursor.lineNumber(), "x " + std::to_string(*x) + " is off the display (0.." + std::to_string(DeviceProfile::kWidth - 1) + ")");
            if (*y >= std::uint64_t(DeviceProfile::kHeight))
                fail(cursor.lineNumber(), "y " + std::to_string(*y) + " is off the display (0.." + std::to_string(DeviceProfile::kHeight - 1) + ")");
            const auto level = pressure(pressureField);
            if (!level)
                fail(cursor.lineNumber(), "pressure out of range (0..1, at most 3 decimals)");
            const auto time = number(timeField, DeviceProfile::kMaxStrokeMilliseconds);
            if (!time) {
                fail(cursor.lineNumber(), "time must be a whole number of milliseconds, 0.."
                                              + std::to_string(DeviceProfile::kMaxStrokeMilliseconds));
            }
            if (i > 0 && *time < previous) {
                fail(cursor.lineNumber(), "time goes backwards: " + std::to_string(*time) + " ms after "
                                              + std::to_string(previous) + " ms");
            }
            previous = std::uint32_t(*time);
            ink.points.push_back({std::int16_t(*x), std::int16_t(*y), std::uint16_t(*level), previous});
        }
    }
    if (ink.points.size() != points) {
        fail(cursor.lineNumber(), "the strokes hold " + std::to_string(ink.points.size()) + " points, line "
                                      + std::to_string(headerLine) + " says " + std::to_string(points));
    }
    if (!cursor.atEnd())
        fail(cursor.lineNumber() + 1, "unexpected text after the last point");
    return ink;
}

} // namespace sim
