/*
 * Judges by environment variables alone, without trying a connection: one non-empty variable of
 * the three lets Qt start.
 */
#include "window/displaycheck.h"

#include <cstdlib>

namespace window {

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset, so DISPLAY= alone still yields the message.
    return value && *value;
}

} // namespace

std::optional<std::string> missingDisplay()
{
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return std::nullopt;
    return "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "pickup-replay acts out a pickup without one";
}

} // namespace window
