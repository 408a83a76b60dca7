#include "window/displaycheck.h"

namespace window {

// A Windows session always has its desktop to show windows on.
std::optional<std::string> missingDisplay()
{
    return std::nullopt;
}

} // namespace window
