#pragma once

// Text that is a decimal number and nothing else: no blank, no '+', and a '-' only where Number
// is signed. Out of Number's range is no number either.

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace pad {

template <class Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    Number n{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

} // namespace pad
