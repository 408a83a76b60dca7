#pragma once

// Whether the peer of a loopback TCP connection is a process of this service's own user, as the
// system tells it (peeruser_posix.cpp: on Linux the socket's owner in /proc/net/tcp and tcp6;
// peeruser_win.cpp: the user of the process that owns the connection).

#include <QHostAddress>

namespace padservice {

enum class PeerUser {
    Same,      // this user's
    Other,     // another user's
    Unknown,   // the system cannot tell (a peer outside this system's view, as a browser
               // outside a Wine prefix)
};

PeerUser peerUser(const QHostAddress& localAddress, quint16 localPort, const QHostAddress& peerAddress,
                  quint16 peerPort);

} // namespace padservice
