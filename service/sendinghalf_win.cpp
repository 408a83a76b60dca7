#include "service/sendinghalf.h"

#include <winsock2.h>

namespace padservice {

bool shutSendingHalf(qintptr descriptor)
{
    return ::shutdown(SOCKET(descriptor), SD_SEND) == 0;
}

} // namespace padservice
