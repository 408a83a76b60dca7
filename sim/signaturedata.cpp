/*
 * Turns a signature's ink into line-based text and reads such text back, holding both directions
 * to the same limits. Writing goes through requireWritable, then measures the exact size of the
 * text, then fills a buffer of that size, so measuring and writing must describe the same format.
 * Reading runs a Cursor over the text: two header lines give the counts, then each stroke line
 * announces how many point lines follow. A point line first meets a strict one-pass reader, and
 * what that declines goes to the field-by-field reader, which accepts more spellings and words the
 * errors. Refused ink throws Unwritable and refused text throws Malformed.
 */
#include "sim/signaturedata.h"

#include "pad/wholenumber.h"
#include "sim/deviceprofile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace sim {

namespace {

constexpr int kPressureDecimals = 3;
// A pressure level is written as thousandths with no scaling, so level 125 is "0.125" and level
// 1000 is "1.000". With another number of levels, writePressure, readWrittenPoint and pressure
// would all need a conversion.
static_assert(DeviceProfile::kPressureLevels == 1000, "three decimals hold exactly the pressure levels");

// Small decimals are most of the text; this beats the general std::to_chars on them.
char* writeDecimal(char* p, std::uint64_t value)
{
    // Twenty digits are enough for the largest 64-bit value, 18446744073709551615.
    char digits[20];
    int n = 0;
    // The digits come out lowest first and are copied back in reverse. Testing after the first
    // digit makes 0 give "0" and not an empty field.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// Without a loop: it sizes three numbers a point of a text that may be megabytes. The bit width
// times log10(2) (1233 / 4096) is the digit count or one more, which one comparison settles.
std::size_t decimalDigits(std::uint64_t value)
{
    // Entry i is 10 to the power i, computed at compile time. The largest guess below is 64 * 1233
    // / 4096 = 19, so twenty entries cover every 64-bit value, and 10^19 still fits.
    static constexpr auto kPowers = [] {
        std::array<std::uint64_t, 20> powers{};   // powers[0] stays 0, so 0 has one digit
        std::uint64_t p = 1;
        for (std::size_t i = 1; i < powers.size(); ++i)
            powers[i] = p *= 10;
        return powers;
    }();
    // For 999 the bit width is 10, 12330 / 4096 gives 3, and 999 is below 1000, so the result is 3
    // + 1 - 1 = 3. For 1000 the guess is also 3 but the comparison fails, so the result is 4. The
    // "| 1" gives 0 a bit width of 1.
    const auto guess = std::size_t(std::bit_width(value | 1) * 1233) >> 12;
    return guess + 1 - (value < kPowers[guess]);
}

// Pressure in thousandths as "D.DDD".
char* writePressure(char* p, unsigned thousandths)
{
    // Five characters are written whatever the value, which write() relies on when it measures.
    // The one leading digit needs a value below 10000; requireWritable holds it to 1000.
    p[0] = char('0' + thousandths / 1000);
    p[1] = '.';
    p[2] = char('0' + thousandths / 100 % 10);
    p[3] = char('0' + thousandths / 10 % 10);
    p[4] = char('0' + thousandths % 10);
    return p + 5;
}

// The common point line, exactly as write() makes it ("X Y D.DDD MS"), read in one pass.
// Anything else, valid or not, is left to the careful reader, which also words the errors.
struct FastPoint {
    unsigned x, y, pressure;
    // Wide enough for the ten digits the reader takes, so a time such as 9999999999 is compared
    // with the limit before it is narrowed.
    std::uint64_t time;
};
std::optional<FastPoint> readWrittenPoint(std::string_view line)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    // Takes at most maxDigits digits and moves p past them. It succeeds only if there was a digit
    // and the number stops at a space or the line's end, so "1234" with a limit of 3 fails and
    // does not pass as 123. The digit limit also keeps the sum from overflowing.
    const auto whole = [&p, end](std::uint64_t& value, int maxDigits) {
        const char* start = p;
        value = 0;
        while (p < end && *p >= '0' && *p <= '9' && p - start < maxDigits)
            value = value * 10 + unsigned(*p++ - '0');
        return p > start && (p == end || *p == ' ');
    };
    std::uint64_t x = 0, y = 0, time = 0;
    if (!whole(x, 3) || p == end || *p++ != ' ' || !whole(y, 3) || p == end || *p++ != ' ')
        return std::nullopt;
    // Five characters of pressure and the space after them must be there before p[0] to p[5] are
    // looked at.
    if (end - p < 6 || p[1] != '.' || p[5] != ' ')
        return std::nullopt;
    unsigned pressure = 0;
    // Position 1 is the point, so the digits around it are joined into thousandths: "0.125"
    // becomes 125.
    for (const int at : {0, 2, 3, 4}) {
        if (p[at] < '0' || p[at] > '9')
            return std::nullopt;
        pressure = pressure * 10 + unsigned(p[at] - '0');
    }
    p += 6;
    // A number may also stop at a space, so the end is tested separately: a fifth field makes the
    // line fail here.
    if (!whole(time, 10) || p != end)
        return std::nullopt;
    if (x >= std::uint64_t(DeviceProfile::kWidth) || y >= std::uint64_t(DeviceProfile::kHeight)
        || pressure > unsigned(DeviceProfile::kPressureLevels) || time > DeviceProfile::kMaxStrokeMilliseconds)
        return std::nullopt;
    return FastPoint{unsigned(x), unsigned(y), pressure, time};
}

// Since this does not return, callers can use an optional right after the check that fails on its
// absence.
[[noreturn]] void fail(std::size_t line, const std::string& what)
{
    throw SignatureData::Malformed("line " + std::to_string(line) + ": " + what);
}

// Walks the text line by line and each line field by field.
class Cursor {
public:
    // Only a view is kept, so the text must outlive the cursor and the lines and fields cut from
    // it.
    explicit Cursor(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos == m_text.size(); }
    // The number of the line last returned, counted from 1, and 0 before the first. An error about
    // a line that is absent therefore uses this plus one.
    std::size_t lineNumber() const { return m_line; }

    // The next line without its ending; the text must not stop inside a line.
    std::string_view nextLine()
    {
        // Counted before the search, so an unfinished line is reported under its own number.
        ++m_line;
        const std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            fail(m_line, "the line has no end: the text is cut short");
        std::string_view line = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        // One carriage return goes with the line feed, so text with Windows line endings reads the
        // same. This comes before the space test, which would otherwise miss a space in front of
        // it.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Fields are separated by one space, so none ends a line.
        if (!line.empty() && line.back() == ' ')
            fail(m_line, "the line ends in a space");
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
    // Each call shortens the caller's line, so calls must follow the order of the fields. Two
    // spaces in a row yield an empty field between them, while "a " would leave nothing behind
    // "a"; that is why nextLine refuses a closing space.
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
    // A missing field passes through as nullopt, so callers can nest field() inside and test once.
    const std::optional<std::uint64_t> value = text ? pad::wholeNumber<std::uint64_t>(*text) : std::nullopt;
    if (!value || *value > max)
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
        // A point must be followed by one to three digits: "1." and "0.1234" are refused, and so
        // is "12", whose second character is not a point.
        if (rest[0] != '.' || rest.size() < 2 || rest.size() > 1 + kPressureDecimals)
            return std::nullopt;
        // The scale falls from 100 to 10 to 1, so short fractions count correctly: ".5" adds 500
        // and ".125" adds 100 + 20 + 5.
        unsigned scale = 100;
        for (const char c : rest.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            fraction += unsigned(c - '0') * scale;
            scale /= 10;
        }
    }
    const unsigned value = whole * 1000 + fraction;
    // The first digit may be anything up to 9, so "2" and "1.001" are turned away here.
    if (value > unsigned(DeviceProfile::kPressureLevels))
        return std::nullopt;
    return value;
}

// The first two lines: the magic and version, then the counts. Limits checked as read() needs them.
struct Header {
    std::uint64_t strokes = 0;
    std::uint64_t points = 0;
};

Header readHeader(Cursor& cursor)
{
    {
        std::string_view line = cursor.nextLine();
        const auto magic = field(line);
        const auto version = number(field(line), UINT32_MAX);
        if (magic != SignatureData::kMagic || !version || !line.empty())
            fail(cursor.lineNumber(), "not ink text: expected \"velnor-ink 1\"");
        if (*version != SignatureData::kVersion)
            fail(cursor.lineNumber(), "version " + std::to_string(*version) + " is not supported (this pad reads 1)");
    }
    std::string_view line = cursor.nextLine();
    const bool header = field(line) == std::optional<std::string_view>("ink");
    const auto s = number(field(line), UINT64_MAX);
    const auto p = number(field(line), UINT64_MAX);
    if (!header || !s || !p || !line.empty())
        fail(cursor.lineNumber(), "expected \"ink STROKES POINTS\"");
    if (*p > DeviceProfile::kMaxInkPoints) {
        fail(cursor.lineNumber(), std::to_string(*p) + " points are above the limit of "
                                      + std::to_string(DeviceProfile::kMaxInkPoints));
    }
    // A stroke has at least one point, so strokes cannot outnumber points, and the limit on points
    // limits the strokes too. Zero of both is a valid empty ink.
    if (*s > *p || (*p > 0 && *s == 0))
        fail(cursor.lineNumber(), std::to_string(*s) + " strokes cannot hold " + std::to_string(*p) + " points");
    return {*s, *p};
}

// Both entry points call this before parsing. The message carries no line number because no line
// has been read yet.
void refuseOversized(std::string_view text)
{
    if (text.size() > DeviceProfile::kMaxSignatureTextBytes) {
        throw SignatureData::Malformed("the text has " + std::to_string(text.size()) + " bytes, above the limit of "
                                       + std::to_string(DeviceProfile::kMaxSignatureTextBytes) + " (64 MiB)");
    }
}

} // namespace

void SignatureData::requireWritable(const Ink& ink)
{
    const auto refuse = [](const std::string& what) { throw Unwritable("cannot write the ink: " + what); };
    if (ink.points.size() > DeviceProfile::kMaxInkPoints)
        refuse(std::to_string(ink.points.size()) + " points are above the limit of " + std::to_string(DeviceProfile::kMaxInkPoints));
    // Points and strokes must be both absent or both present, and the first stroke must begin at
    // index 0, or leading points would belong to no stroke and be missing from the text.
    if (ink.points.empty() != ink.strokeStarts.empty() || (!ink.strokeStarts.empty() && ink.strokeStarts.front() != 0))
        refuse("the strokes do not start at the first point");
    for (std::size_t s = 0; s < ink.strokeCount(); ++s) {
        if (s > 0 && (ink.strokeStarts[s] <= ink.strokeStarts[s - 1] || ink.strokeStarts[s] >= ink.points.size()))
            refuse("stroke " + std::to_string(s + 1) + " does not start after the one before, within the points");
        for (std::size_t i = ink.strokeStarts[s]; i < ink.strokeEnd(s); ++i) {
            const InkPoint& p = ink.points[i];
            // Negative coordinates matter beyond the display's edge: write() converts them to
            // unsigned, where -1 would become a number of twenty digits.
            const bool onDisplay = p.x >= 0 && p.x < DeviceProfile::kWidth && p.y >= 0 && p.y < DeviceProfile::kHeight;
            // Times are compared only within a stroke, so each stroke may start again from a lower
            // value. Equal neighbouring times are accepted, as in read().
            if (onDisplay && p.pressure <= DeviceProfile::kPressureLevels && p.time <= DeviceProfile::kMaxStrokeMilliseconds
                && (i == ink.strokeStarts[s] || p.time >= ink.points[i - 1].time))
                continue;
            const std::string at = "point " + std::to_string(i + 1) + ": ";
            if (!onDisplay)
                refuse(at + std::to_string(p.x) + "," + std::to_string(p.y) + " is off the display");
            if (p.pressure > DeviceProfile::kPressureLevels)
                refuse(at + "pressure " + std::to_string(p.pressure) + " is above " + std::to_string(DeviceProfile::kPressureLevels));
            if (p.time > DeviceProfile::kMaxStrokeMilliseconds)
                refuse(at + "time " + std::to_string(p.time) + " ms is above " + std::to_string(DeviceProfile::kMaxStrokeMilliseconds));
            refuse(at + "time goes backwards within its stroke");
        }
    }
}

std::string SignatureData::write(const Ink& ink)
{
    // The buffer is sized for lines of points within the device's ranges: anything else would
    // run past it, and could not be read back.
    requireWritable(ink);

    // Written straight into a buffer of the text's exact size, measured first: a long ink's
    // text is megabytes, and the pad hands it over whole, so it carries no slack.
    std::size_t size = kMagic.size() + 1 + decimalDigits(kVersion) + 5 + decimalDigits(ink.strokeCount()) + 1
                       + decimalDigits(ink.points.size()) + 1;
    // "stroke " is 7 characters, then the count and a line feed.
    for (std::size_t s = 0; s < ink.strokeCount(); ++s)
        size += 7 + decimalDigits(ink.strokeEnd(s) - ink.strokeStarts[s]) + 1;
    // The point line "12 7 0.500 30" measures 2 + 1 + 1 + 1 + 5 + 1 + 2 + 1 = 14 with its line
    // feed.
    for (const InkPoint& point : ink.points)
        size += decimalDigits(std::uint64_t(point.x)) + 1 + decimalDigits(std::uint64_t(point.y)) + 1 + 5 + 1
                + decimalDigits(point.time) + 1;
    std::string out(size, '\0');
    char* p = out.data();
    const auto put = [&p](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    const auto number = [&p](std::uint64_t value) { p = writeDecimal(p, value); };

    put(kMagic);
    *p++ = ' ';
    number(kVersion);
    put("\nink ");
    number(ink.strokeCount());
    *p++ = ' ';
    number(ink.points.size());
    *p++ = '\n';
    for (std::size_t s = 0; s < ink.strokeCount(); ++s) {
        const std::size_t last = ink.strokeEnd(s);
        put("stroke ");
        number(last - ink.strokeStarts[s]);
        *p++ = '\n';
        for (std::size_t i = ink.strokeStarts[s]; i < last; ++i) {
            const InkPoint& point = ink.points[i];
            number(std::uint64_t(point.x));
            *p++ = ' ';
            number(std::uint64_t(point.y));
            *p++ = ' ';
            p = writePressure(p, point.pressure);
            *p++ = ' ';
            number(point.time);
            *p++ = '\n';
        }
    }
    // A change to the format has to be made in the measuring and in the writing; if only one is
    // changed, the two lengths differ and this throws.
    if (p != out.data() + out.size())
        throw std::logic_error("SignatureData::write measured its text wrong");
    return out;
}

Ink SignatureData::read(std::string_view text)
{
    Ink ink;
    read(text, ink);
    return ink;
}

// Reads the header alone, so the result is the count the text declares; the strokes and points
// behind it are not checked.
std::uint64_t SignatureData::pointCount(std::string_view text)
{
    if (text.empty())
        return 0;
    refuseOversized(text);
    Cursor cursor(text);
    return readHeader(cursor).points;
}

void SignatureData::read(std::string_view text, Ink& ink)
{
    // The ink is emptied before anything can throw. If a later line is refused, it holds what was
    // read up to there, so a caller that catches Malformed must not take it for a complete
    // signature.
    ink.clear();
    if (text.empty())
        return;
    refuseOversized(text);

    Cursor cursor(text);
    const auto [strokes, points] = readHeader(cursor);
    // A point line has at least 8 bytes; never trust the header for more than the text can hold.
    ink.points.reserve(std::size_t(std::min<std::uint64_t>(points, text.size() / 8)));
    // The shortest stroke line, "stroke 1" with its ending, has 9 bytes, so this bound is still
    // enough for well-formed text.
    ink.strokeStarts.reserve(std::size_t(std::min<std::uint64_t>(strokes, text.size() / 8)));

    const std::size_t headerLine = cursor.lineNumber();
    for (std::uint64_t s = 0; s < strokes; ++s) {
        // Tested ahead of nextLine, which would report only a cut line and not how many strokes
        // were found.
        if (cursor.atEnd()) {
            fail(cursor.lineNumber() + 1, "the text ends after " + std::to_string(s) + " of " + std::to_string(strokes) + " strokes");
        }
        std::string_view line = cursor.nextLine();
        const bool isStroke = field(line) == std::optional<std::string_view>("stroke");
        const auto count = number(field(line), UINT64_MAX);
        if (!isStroke || !count || !line.empty())
            fail(cursor.lineNumber(), "expected \"stroke POINTS\"");
        // An empty stroke would share its start with the next one, which requireWritable refuses.
        if (*count == 0)
            fail(cursor.lineNumber(), "a stroke needs at least one point");
        // Comparing with what remains avoids adding a count that may be close to the 64-bit limit.
        // The difference cannot go below zero, as earlier strokes passed the same test: with 10
        // declared and 6 read, a count of 5 is refused.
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
            // A time that runs backwards is also left to the reader below, which reports it. The
            // quick reader works on its own copy of the view, so pointLine is still whole there.
            if (const auto fast = readWrittenPoint(pointLine); fast && (i == 0 || fast->time >= previous)) {
                previous = std::uint32_t(fast->time);
                ink.points.push_back({std::int16_t(fast->x), std::int16_t(fast->y), std::uint16_t(fast->pressure), previous});
                continue;
            }
            const auto xField = field(pointLine);
            const auto yField = field(pointLine);
            const auto pressureField = field(pointLine);
            const auto timeField = field(pointLine);
            // Testing the last field is enough: once a line is used up, further calls give
            // nullopt, so "5 6 0.5" has no time field.
            if (!timeField || !pointLine.empty())
                fail(cursor.lineNumber(), "expected \"X Y PRESSURE MILLISECONDS\"");
            // The wide limit separates two errors: 70000 is a number and is reported as off the
            // display, while "7a" is reported as not a whole number.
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
    // Too many points were refused at their stroke line, so only a shortfall gets here, such as 8
    // points read where the header says 10.
    if (ink.points.size() != points) {
        fail(cursor.lineNumber(), "the strokes hold " + std::to_string(ink.points.size()) + " points, line "
                                      + std::to_string(headerLine) + " says " + std::to_string(points));
    }
    // Even a blank line after the last point is refused.
    if (!cursor.atEnd())
        fail(cursor.lineNumber() + 1, "unexpected text after the last point");
}

} // namespace sim
