#include "logtool/privatefiles.h"

namespace logtool {

void keepOutputsPrivate()
{
}

} // namespace logtool
