#pragma once

#include <optional>
#include <string>

namespace window {

// Why the operator window cannot be shown on this machine as it is set up, or nothing when it
// can: asked before Qt starts, which would otherwise abort with its own advice about
// reinstalling. A platform chosen with QT_QPA_PLATFORM is taken as it is.
std::optional<std::string> missingDisplay();

} // namespace window
