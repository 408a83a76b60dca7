/*
 * Turns pickup records into text: the aligned list, tab-separated and CSV lines, and the labelled
 * view of a single record; it also escapes text for HTML. Each form has its own way of keeping a
 * value from breaking the layout: quoted control bytes for the terminal, backslash escapes for
 * TSV, quotes for CSV. The list goes through the records twice, to measure and then to write,
 * while a TSV or CSV line is built from one record alone. No state is kept between calls, but each
 * header function and its line function must name the same columns in the same order.
 */
#include "logtool/recordtext.h"

#include "pad/tracetext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdlib>

namespace logtool {

namespace {

using pickuplog::PadKind;
using pickuplog::PickupRecord;

bool hasControlByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, a signed char would make a UTF-8 byte such as 0xC3 negative, and every
        // accented name would count as holding a control byte.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// Characters on the terminal, near enough for aligning columns: UTF-8's lead bytes.
std::size_t columnsOf(std::string_view text)
{
    // Continuation bytes (10xxxxxx) are left out: an e with an acute accent, 0xC3 0xA9, counts as
    // one column.
    return std::size_t(std::count_if(text.begin(), text.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The views returned here point at string literals, so listLines can hold them in a row without
// storage of its own.
std::string_view choicesView(const PickupRecord& record)
{
    // Both flags are tested together first; a single test ahead of this one would hide the second
    // choice.
    if (record.easyOffCaps && record.declineCounseling)
        return "easy-off-caps,decline-counseling";
    if (record.easyOffCaps)
        return "easy-off-caps";
    if (record.declineCounseling)
        return "decline-counseling";
    return "none";
}

std::string_view padKindView(PadKind pad)
{
    switch (pad) {
    case PadKind::Simulated: return "simulated";
    case PadKind::Virtual: return "virtual";
    case PadKind::Control: return "control";
    }
    // Reached by a value that no case names. With no default label, a compiler can warn about an
    // enumerator that lacks its case.
    return "unknown";
}

std::string yesNo(bool value)
{
    return value ? "yes" : "no";
}

// One pass, so a backslash added here is not escaped again. Escaping the backslash itself keeps a
// typed backslash and n, written as \\n, apart from a real newline, written as \n.
std::string tsvField(std::string_view value)
{
    std::string field;
    field.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\': field += "\\\\"; break;
        case '\t': field += "\\t"; break;
        case '\n': field += "\\n"; break;
        case '\r': field += "\\r"; break;
        default: field += c;
        }
    }
    return field;
}

std::string csvField(std::string_view value)
{
    if (value.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(value);
    std::string field = "\"";
    for (const char c : value) {
        // A quote inside the value is doubled: 5" cap comes out as "5"" cap".
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

// The separator goes before each field but the first, so an empty field still leaves its place and
// the columns after it do not shift.
template <std::size_t N>
std::string joined(const std::array<std::string, N>& fields, std::string_view separator, std::string_view end)
{
    std::string line;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0)
            line += separator;
        line += fields[i];
    }
    return line += end;
}

} // namespace

std::string choicesText(const PickupRecord& record)
{
    return std::string(choicesView(record));
}

std::string padKindText(PadKind pad)
{
    return std::string(padKindView(pad));
}

// The ProgID is added as recorded, without escapes; listLines puts the result through shownValue
// before showing it.
std::string padText(const PickupRecord& record)
{
    const std::string kind = padKindText(record.pad);
    return record.pad == PadKind::Control ? kind + ":" + record.progId : kind;
}

// Zero takes the plural too: "0 points". The plural is a bare s, so the noun must be one that
// forms it that way.
std::string counted(std::uint64_t count, std::string_view noun)
{
    std::string text = std::to_string(count) + " " + std::string(noun);
    return count == 1 ? text : text + "s";
}

std::string offsetText(int minutes)
{
    // The sign is split off first, since division and remainder of a negative number would give
    // negative digits. For -330 the magnitude is 330, hours 5 and rest 30, hence "-05:30"; -30
    // still gets its minus sign, as "-00:30".
    const int magnitude = std::abs(minutes);
    const int hours = magnitude / 60;
    const int rest = magnitude % 60;
    std::string text = minutes < 0 ? "-" : "+";
    // The last % 10 keeps this a single digit; an offset of 100 hours or more would lose its
    // hundreds.
    text += char('0' + hours / 10 % 10);
    text += char('0' + hours % 10);
    text += ':';
    text += char('0' + rest / 10);
    text += char('0' + rest % 10);
    return text;
}

std::string shownValue(std::string_view value)
{
    return hasControlByte(value) ? pad::quoteText(value) : std::string(value);
}

std::string listLines(const std::vector<PickupRecord>& records)
{
    // Two passes over the records, the widths first, each cell a view of the record's own text
    // where it needs no quoting: no copy of each value is kept for a log of 100,000 records.
    constexpr std::size_t kColumns = 8;
    // Storage behind the views of one row. A single Scratch serves the whole list, so a row is
    // valid only until cells() runs for the next record.
    struct Scratch {
        std::array<char, 24> number;
        std::array<char, 24> points;
        std::string name, prescription, insurer, pad;
    };
    const auto quotedIfNeeded = [](std::string_view value, std::string& quoted) -> std::string_view {
        if (!hasControlByte(value))
            return value;
        quoted = pad::quoteText(value);
        return quoted;
    };
    const auto cells = [&quotedIfNeeded](const PickupRecord& record, Scratch& scratch) {
        const auto digits = [](std::array<char, 24>& buffer, std::uint64_t value) {
            // A 64-bit value has at most 20 digits, so the 24 bytes suffice and the error code
            // needs no check. Number and points have a buffer each because both views stand in the
            // same row.
            const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
            return std::string_view(buffer.data(), std::size_t(end - buffer.data()));
        };
        std::string_view padCell = padKindView(record.pad);
        if (record.pad == PadKind::Control) {
            // shownValue returns a temporary; it is stored in scratch because a view taken
            // straight from it would dangle.
            scratch.pad = shownValue(padText(record));
            padCell = scratch.pad;
        }
        return std::array<std::string_view, kColumns>{
            digits(scratch.number, std::uint64_t(record.number)),
            record.timeUtc,
            quotedIfNeeded(record.customerName, scratch.name),
            quotedIfNeeded(record.prescriptionNumber, scratch.prescription),
            quotedIfNeeded(record.insuranceProvider, scratch.insurer),
            choicesView(record),
            padCell,
            record.ink ? digits(scratch.points, record.ink->points) : std::string_view("-")};
    };

    Scratch scratch;
    // All zero at first, so an empty list reserves nothing and yields an empty string.
    std::array<std::size_t, kColumns> widths{};
    for (const PickupRecord& record : records) {
        const auto row = cells(record, scratch);
        for (std::size_t i = 0; i < kColumns; ++i)
            widths[i] = std::max(widths[i], columnsOf(row[i]));
    }
    // Two extra per column cover the seven separators and the newline, 15 bytes of 16. Widths
    // count characters rather than bytes, so text beyond ASCII may still make the string grow.
    std::size_t lineSize = 0;
    for (const std::size_t width : widths)
        lineSize += width + 2;
    std::string text;
    text.reserve(lineSize * records.size());
    for (const PickupRecord& record : records) {
        const auto row = cells(record, scratch);
        for (std::size_t i = 0; i < kColumns; ++i) {
            // Cannot wrap below zero: the first pass took the maximum over these same cells.
            const std::size_t pad = widths[i] - columnsOf(row[i]);
            // The number and the points are right-aligned, the texts left-aligned.
            const bool number = i == 0 || i == kColumns - 1;
            if (number)
                text.append(pad, ' ');
            text += row[i];
            // The last column is right-aligned and gets no separator, so no line ends in blanks.
            if (i + 1 < kColumns) {
                if (!number)
                    text.append(pad, ' ');
                text += "  ";
            }
        }
        text += '\n';
    }
    return text;
}

std::string tsvHeader()
{
    return "number\ttime_utc\tlocal_offset\tcustomer_name\tprescription_number\tinsurance_provider\t"
           "easy_off_caps\tdecline_counseling\tpad\tprog_id\tpoints\tstrokes\n";
}

// Fields stand in tsvHeader's order. Without ink, points and strokes are empty rather than 0, so a
// script can tell a record without ink from one with zero points.
std::string tsvLine(const PickupRecord& record)
{
    return joined(std::array<std::string, 12>{
                      std::to_string(record.number), tsvField(record.timeUtc), offsetText(record.localOffsetMinutes),
                      tsvField(record.customerName), tsvField(record.prescriptionNumber),
                      tsvField(record.insuranceProvider), yesNo(record.easyOffCaps), yesNo(record.declineCounseling),
                      padKindText(record.pad), tsvField(record.progId),
                      record.ink ? std::to_string(record.ink->points) : std::string(),
                      record.ink ? std::to_string(record.ink->strokes) : std::string()},
                  "\t", "\n");
}

std::string showText(const PickupRecord& record)
{
    std::string pad;
    // No default here either: for a value outside these cases the pad line is written with an
    // empty value.
    switch (record.pad) {
    case PadKind::Simulated: pad = "the simulated pad"; break;
    case PadKind::Virtual: pad = "the virtual pad (" + shownValue(record.progId) + ")"; break;
    case PadKind::Control: pad = "the control " + shownValue(record.progId); break;
    }
    const std::string ink = record.ink ? counted(record.ink->points, "point") + " in " + counted(record.ink->strokes, "stroke")
                                       : std::string("not the simulated pad's format: kept as its text alone");
    std::string text;
    const auto field = [&text](std::string_view name, const std::string& value) {
        text += name;
        // Values start at column 20: "pad" gets 17 blanks, "decline counseling" (18 characters)
        // gets 2. Capping the length at 19 leaves at least one blank after a longer name and keeps
        // the unsigned subtraction from wrapping.
        text.append(std::size_t(20) - std::min<std::size_t>(name.size(), 19), ' ');
        text += value;
        text += '\n';
    };
    field("record", std::to_string(record.number));
    field("time", record.timeUtc + " (UTC), local time " + offsetText(record.localOffsetMinutes));
    field("customer name", shownValue(record.customerName));
    field("prescription", shownValue(record.prescriptionNumber));
    field("insurance provider", shownValue(record.insuranceProvider));
    field("easy-off caps", yesNo(record.easyOffCaps));
    field("decline counseling", yesNo(record.declineCounseling));
    field("pad", pad);
    field("program version", shownValue(record.programVersion));
    field("signature data", std::to_string(record.signatureUnits.size()) + " UTF-16 units");
    field("ink", ink);
    field("digest", record.digest);
    return text;
}

std::string csvHeader()
{
    return "number,time_utc,local_offset,customer_name,prescription_number,insurance_provider,easy_off_caps,"
           "decline_counseling,pad,prog_id,program_version,points,strokes,digest\r\n";
}

std::string csvLine(const PickupRecord& record)
{
    // A column added here needs its name at the same place in csvHeader, and the array size
    // raised. Too small a size does not compile, but one too large compiles and adds empty fields
    // at the end. The digest goes in without csvField, so it must hold no comma, quote or line
    // break.
    return joined(std::array<std::string, 14>{
                      std::to_string(record.number), csvField(record.timeUtc), offsetText(record.localOffsetMinutes),
                      csvField(record.customerName), csvField(record.prescriptionNumber),
                      csvField(record.insuranceProvider), yesNo(record.easyOffCaps), yesNo(record.declineCounseling),
                      padKindText(record.pad), csvField(record.progId), csvField(record.programVersion),
                      record.ink ? std::to_string(record.ink->points) : std::string(),
                      record.ink ? std::to_string(record.ink->strokes) : std::string(), record.digest},
                  ",", "\r\n");
}

// One pass, so the ampersand of an entity just added is not escaped in its turn. Both kinds of
// quote are replaced, which lets the result stand inside an attribute value quoted either way.
std::string htmlEscaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace logtool
