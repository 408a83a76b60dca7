#pragma once

// The trace grammar, written and read here alone. One line each:
//   call 99 I2:0 I2:320       a call, no value back
//   call 107 I2:3 -> I2:1     a call with a value back
//   put 7 I2:500              a property written
//   get 70 -> I2:0            a property read
//   error 104 "why"           a refused crossing
//   event 10                  an event raised by the pad
//   pause 400                 a pause of 400 ms
//   end                       the program ended at once
// S values stand in double quotes with \" \\ \n escaped and other bytes 0x00-0x1f and 0x7f as
// \xhh; a lone surrogate in WTF-8's three bytes (what a control's string may carry, see
// win/variantconversion.h) as \uD800, its UTF-16 unit in upper-case hex; every other byte, UTF-8
// included, stands as it is. Where a caller sets a longest text
// (a long run that cannot afford to format every ink text), a longer S value stands by its
// size alone, as S:<N bytes>, or, where the caller gives a digest, by its size and SHA-256 in
// lower-case hex, as one word: S:<2097152 bytes sha256:9f86d0...0a08> (64 digits). Such a value
// reads back as a TextSummary, not as the text: two runs that wrote the same text read equal.

#include "pad/dispatchtarget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pad {

// Receives whole trace lines, without the newline, in order.
using TraceSink = std::function<void(std::string_view line)>;

// Receives the trace in pieces: a line's pieces in order, then its end (the newline's place).
// A crossing with a long text is written to it as it is formatted, so the line is never held
// whole: what a trace file takes, where an ink text of megabytes crosses twice at every pen-up.
class TraceStream {
public:
    virtual ~TraceStream() = default;
    virtual void write(std::string_view piece) = 0;
    virtual void endLine() = 0;
};

// S values of any length are written whole.
inline constexpr std::size_t kWholeText = std::string_view::npos;

// The SHA-256 of a text as 64 lower-case hex digits. The pad core has no hash of its own: the
// program that wants digests gives one.
using TextDigest = std::function<std::string(std::string_view text)>;

// How S values are written: whole, or, longer than longestText bytes, by their size, and by
// their digest too where sha256 is given.
struct TextForm {
    std::size_t longestText = kWholeText;
    TextDigest sha256;
};

std::string quoteText(std::string_view text);
std::string formatValue(const Value& value, const TextForm& form = {});
std::string formatCrossing(int id, InvokeKind kind, const Args& args, const Result& result, const TextForm& form = {});
// The same line, written to `out` in pieces, then its end.
void writeCrossing(TraceStream& out, int id, InvokeKind kind, const Args& args, const Result& result,
                   const TextForm& form = {});
std::string formatRefusal(int id, std::string_view why);
std::string formatEvent(int index);
std::string formatPause(int milliseconds);
std::string formatEnd();

// A text that a line gives by its size (and digest) alone, read back.
struct TextSummary {
    std::size_t bytes = 0;
    std::string sha256;   // 64 lower-case hex digits; empty where the line gave the size alone
    friend bool operator==(const TextSummary&, const TextSummary&) = default;
};
// A value as a trace line gives it: I2, I4, S, or S by its summary.
using TracedValue = std::variant<std::int16_t, std::int32_t, std::string, TextSummary>;

// The lines, read back.
struct CrossingLine {
    int id = 0;
    InvokeKind kind = InvokeKind::Call;
    std::vector<TracedValue> args;
    std::optional<TracedValue> result;
    friend bool operator==(const CrossingLine&, const CrossingLine&) = default;
};
struct RefusalLine {
    int id = 0;
    std::string why;
    friend bool operator==(const RefusalLine&, const RefusalLine&) = default;
};
struct EventLine {
    int index = 0;
    friend bool operator==(const EventLine&, const EventLine&) = default;
};
struct PauseLine {
    int milliseconds = 0;
    friend bool operator==(const PauseLine&, const PauseLine&) = default;
};
struct EndLine {
    friend bool operator==(const EndLine&, const EndLine&) = default;
};
using TraceLine = std::variant<CrossingLine, RefusalLine, EventLine, PauseLine, EndLine>;

std::string formatTraceLine(const TraceLine& line, const TextForm& form = {});

// Text that is not in the grammar; the message says what is wrong, quoting only in quoteText's
// form, so it is safe to print.
class TraceTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one whole line (without its newline). Throws TraceTextError.
TraceLine readTraceLine(std::string_view line);

// Reads the quoted text at the start of `text` (its opening quote first), undoing quoteText's
// escapes, and leaves in `text` what follows the closing quote. Any byte but \ and " stands for
// itself; a \x escape takes two hex digits of either case, a \u escape four, naming a surrogate
// (D800 to DFFF) that is read as its three WTF-8 bytes. Throws TraceTextError.
std::string readQuotedText(std::string_view& text);

} // namespace pad
