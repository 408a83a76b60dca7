#include "service/peeruser.h"

// Linux lists every TCP socket of this network namespace in /proc/net/tcp and tcp6, one a line,
// with the user that owns it. The peer's socket is the row whose local end is the peer's address
// and whose remote end is ours. Addresses stand in hex as the kernel holds them: each 32-bit word
// of the address in the machine's own byte order, the port as a number.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace padservice {

namespace {

// "0100007F:1F90" for 127.0.0.1:8080 on a little-endian machine; nothing for another family.
std::optional<QByteArray> procAddress(const QHostAddress& address, quint16 port, bool v6)
{
    std::array<std::uint8_t, 16> bytes{};
    std::size_t length = 0;
    if (v6) {
        const Q_IPV6ADDR six = address.toIPv6Address();
        std::memcpy(bytes.data(), six.c, 16);
        length = 16;
    } else {
        bool isV4 = false;
        const quint32 four = address.toIPv4Address(&isV4);
        if (!isV4)
            return std::nullopt;
        const std::array<std::uint8_t, 4> network{std::uint8_t(four >> 24), std::uint8_t(four >> 16), std::uint8_t(four >> 8),
                                                  std::uint8_t(four)};
        std::memcpy(bytes.data(), network.data(), 4);
        length = 4;
    }
    QByteArray text;
    for (std::size_t at = 0; at < length; at += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + at, 4);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", unsigned(word));
        text += hex;
    }
    char hexPort[6];
    std::snprintf(hexPort, sizeof hexPort, ":%04X", unsigned(port));
    return text + hexPort;
}

// The owner of the row whose ends are these, from one of the tables; nothing where no row is.
std::optional<uid_t> ownerIn(const char* table, const QByteArray& local, const QByteArray& remote)
{
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The first line names the columns: sl local_address rem_address st queues timers retrnsmt uid.
    file.readLine();
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 8 || fields[1] != local || fields[2] != remote)
            continue;
        bool number = false;
        const uint uid = fields[7].toUInt(&number);
        if (number)
            return uid_t(uid);
    }
    return std::nullopt;
}

} // namespace

PeerUser peerUser(const QHostAddress& localAddress, quint16 localPort, const QHostAddress& peerAddress, quint16 peerPort)
{
    // An IPv4 peer of a socket bound to ::1 cannot be; one of 127.0.0.1 is in the IPv4 table.
    const bool v6 = peerAddress.protocol() == QAbstractSocket::IPv6Protocol;
    const std::optional<QByteArray> peerEnd = procAddress(peerAddress, peerPort, v6);
    const std::optional<QByteArray> ourEnd = procAddress(localAddress, localPort, v6);
    if (!peerEnd || !ourEnd)
        return PeerUser::Unknown;
    const std::optional<uid_t> owner = ownerIn(v6 ? "/proc/net/tcp6" : "/proc/net/tcp", *peerEnd, *ourEnd);
    if (!owner)
        return PeerUser::Unknown;
    return *owner == geteuid() ? PeerUser::Same : PeerUser::Other;
}

} // namespace padservice
