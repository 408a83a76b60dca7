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
// size alone, as S:<N bytes>; such a line cannot be read back.

#include "pad/dispatchtarget.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace pad {

// Receives whole trace lines, without the newline, in order.
using TraceSink = std::function<void(std::string_view line)>;

// S values of any length are written whole.
inline constexpr std::size_t kWholeText = std::string_view::npos;

std::string quoteText(std::string_view text);
std::string formatValue(const Value& value, std::size_t longestText = kWholeText);
std::string formatCrossing(int id, InvokeKind kind, const Args& args, const Result& result,
                           std::size_t longestText = kWholeText);
std::string formatRefusal(int id, std::string_view why);
std::string formatEvent(int index);
std::string formatPause(int milliseconds);
std::string formatEnd();

// The lines, read back.
struct CrossingLine {
    int id = 0;
    InvokeKind kind = InvokeKind::Call;
    Args args;
    Result result;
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

std::string formatTraceLine(const TraceLine& line, std::size_t longestText = kWholeText);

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
