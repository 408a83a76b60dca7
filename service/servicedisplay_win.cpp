#include "service/servicedisplay.h"

namespace padservice {

bool displayExists()
{
    return true;
}

} // namespace padservice
