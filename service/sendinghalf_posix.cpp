#include "service/sendinghalf.h"

#include <sys/socket.h>

namespace padservice {

bool shutSendingHalf(qintptr descriptor)
{
    return ::shutdown(int(descriptor), SHUT_WR) == 0;
}

} // namespace padservice
