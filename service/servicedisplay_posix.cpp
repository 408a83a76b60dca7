#include "service/servicedisplay.h"

#include <cstdlib>
#include <initializer_list>

namespace padservice {

bool displayExists()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

} // namespace padservice
