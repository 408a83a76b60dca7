#include "service/peeruser.h"

// The system's TCP table names the process that owns each end of a connection; that process's
// token names its user. A peer whose end is in no row, is owned by no process the system can
// name (pid 0: under Wine, a process outside the prefix), or whose process this user may not
// open, cannot be told: Unknown, never Same.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace padservice {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Every TCP connection of the family with its owning process, as the system holds it now; empty
// when it cannot be read. The table can grow between asking its size and reading it.
std::vector<unsigned char> connectionTable(ULONG family)
{
    std::vector<unsigned char> buffer(16 * 1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto size = DWORD(buffer.size());
        const DWORD status =
            GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (status == NO_ERROR)
            return buffer;
        if (status != ERROR_INSUFFICIENT_BUFFER)
            return {};
        buffer.resize(size + 4096);
    }
    return {};
}

quint16 rowPort(DWORD port)
{
    return ntohs(u_short(port & 0xffff));
}

// The process that owns the peer's end: the row whose local end is the peer and whose remote end
// is us.
std::optional<DWORD> ipv4Owner(quint32 peer, quint16 peerPort, quint32 local, quint16 localPort)
{
    const std::vector<unsigned char> buffer = connectionTable(AF_INET);
    if (buffer.empty())
        return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    const MIB_TCPROW_OWNER_PID* rows = table->table;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = rows[i];
        if (row.dwLocalAddr == htonl(peer) && rowPort(row.dwLocalPort) == peerPort && row.dwRemoteAddr == htonl(local)
            && rowPort(row.dwRemotePort) == localPort)
            return row.dwOwningPid;
    }
    return std::nullopt;
}

std::optional<DWORD> ipv6Owner(const Q_IPV6ADDR& peer, quint16 peerPort, const Q_IPV6ADDR& local, quint16 localPort)
{
    const std::vector<unsigned char> buffer = connectionTable(AF_INET6);
    if (buffer.empty())
        return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
    const MIB_TCP6ROW_OWNER_PID* rows = table->table;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = rows[i];
        if (std::memcmp(row.ucLocalAddr, peer.c, 16) == 0 && rowPort(row.dwLocalPort) == peerPort
            && std::memcmp(row.ucRemoteAddr, local.c, 16) == 0 && rowPort(row.dwRemotePort) == localPort)
            return row.dwOwningPid;
    }
    return std::nullopt;
}

// The TOKEN_USER of a process's token, or nothing when it cannot be read.
std::optional<std::vector<unsigned char>> tokenUser(HANDLE process)
{
    HANDLE opened = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &opened))
        return std::nullopt;
    const Handle token(opened);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER))
        return std::nullopt;
    std::vector<unsigned char> user(size);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return std::nullopt;
    return user;
}

PSID sidOf(const std::vector<unsigned char>& user)
{
    return reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

PeerUser userOfProcess(DWORD pid)
{
    // 0 is the system's idle process, and the owner Wine gives a socket of no process it knows.
    if (pid == 0)
        return PeerUser::Unknown;
    static const std::optional<std::vector<unsigned char>> ours = tokenUser(GetCurrentProcess());
    if (!ours)
        return PeerUser::Unknown;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return PeerUser::Unknown;
    const std::optional<std::vector<unsigned char>> theirs = tokenUser(process.get());
    if (!theirs)
        return PeerUser::Unknown;
    return EqualSid(sidOf(*ours), sidOf(*theirs)) ? PeerUser::Same : PeerUser::Other;
}

// An IPv4 address as a dual-stack socket may show it (::ffff:a.b.c.d) is the IPv4 one.
QHostAddress plain(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}

} // namespace

PeerUser peerUser(const QHostAddress& localAddress, quint16 localPort, const QHostAddress& peerAddress, quint16 peerPort)
{
    const QHostAddress local = plain(localAddress);
    const QHostAddress peer = plain(peerAddress);
    std::optional<DWORD> owner;
    if (local.protocol() == QAbstractSocket::IPv4Protocol && peer.protocol() == QAbstractSocket::IPv4Protocol)
        owner = ipv4Owner(peer.toIPv4Address(), peerPort, local.toIPv4Address(), localPort);
    else if (local.protocol() == QAbstractSocket::IPv6Protocol && peer.protocol() == QAbstractSocket::IPv6Protocol)
        owner = ipv6Owner(peer.toIPv6Address(), peerPort, local.toIPv6Address(), localPort);
    return owner ? userOfProcess(*owner) : PeerUser::Unknown;
}

} // namespace padservice
