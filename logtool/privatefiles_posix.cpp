/*
 * Narrows the process-wide umask; files that already exist keep their modes.
 */
#include "logtool/privatefiles.h"

#include <sys/stat.h>

namespace logtool {

void keepOutputsPrivate()
{
    umask(S_IRWXG | S_IRWXO);
}

} // namespace logtool
