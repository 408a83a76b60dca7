#pragma once

// Ends the sending half of a connected TCP socket (a FIN to the peer) and leaves its receiving
// half open: a lingering close, so that what the peer still sends can be read and dropped
// instead of answered with a reset that would throw away what was sent to it last.

#include <QtGlobal>

namespace padservice {

// False where the system refused (the connection has gone already).
bool shutSendingHalf(qintptr descriptor);

} // namespace padservice
