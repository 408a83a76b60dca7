#pragma once

// The text form of crossings, one line each:
//   call 99 I2:0 I2:320       a call, no value back
//   call 107 I2:3 -> I2:1     a call with a value back
//   put 7 I2:500              a property written
//   get 70 -> I2:0            a property read
//   error 104 "why"           a refused crossing
//   event 10                  an event raised by the pad
// S values stand in double quotes with \" \\ \n escaped and other bytes 0x00-0x1f and 0x7f as
// \xhh; every other byte, UTF-8 included, stands as it is. Where a caller sets a longest text
// (a long run that cannot afford to format every ink text), a longer S value stands by its
// size alone, as S:<N bytes>.

#include "pad/dispatchtarget.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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

} // namespace pad
