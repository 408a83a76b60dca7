#pragma once

// How pickup-log writes a record: the list's line and its TSV, show's fields, the CSV export,
// and the escapes each form needs. Text in, text out; nothing here reads the log.

#include "pickuplog/pickuprecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace logtool {

// "easy-off-caps,decline-counseling", one of them, or "none".
std::string choicesText(const pickuplog::PickupRecord& record);
// "simulated", "virtual", "control".
std::string padKindText(pickuplog::PadKind pad);
// The same, with the control's ProgID: "control:PROGID".
std::string padText(const pickuplog::PickupRecord& record);
// "1 record", "3 records": a count and its noun, in the plural where it is not one.
std::string counted(std::uint64_t count, std::string_view noun);
// "+01:00", "-05:30".
std::string offsetText(int minutes);

// A value for the terminal: as it is, unless a control byte in it would reach the terminal
// (then quoted with its escapes).
std::string shownValue(std::string_view value);

// The list: one line a record, its columns aligned.
std::string listLines(const std::vector<pickuplog::PickupRecord>& records);
// The same for scripts: a header line, then one line a record, tab-separated; a backslash, tab,
// newline or carriage return in a value written as \\, \t, \n, \r.
std::string tsvHeader();
std::string tsvLine(const pickuplog::PickupRecord& record);

// Every field of one record, the ink's points and strokes and the digest, a line each.
std::string showText(const pickuplog::PickupRecord& record);

// RFC 4180: CRLF after each line, a field quoted where it holds a comma, a quote, CR or LF.
std::string csvHeader();
std::string csvLine(const pickuplog::PickupRecord& record);

std::string htmlEscaped(std::string_view text);

} // namespace logtool
