#include "files/systemerror.h"

#include <cstring>

namespace files {

std::string systemMessageText(unsigned long code)
{
    return std::strerror(int(code));
}

// strerror has a text for every code ("Unknown error 1234" at worst) and no full stop.
std::string describeSystemError(unsigned long error)
{
    return systemMessageText(error);
}

} // namespace files
