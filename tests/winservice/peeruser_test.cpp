// The peer check of the Windows service, under Wine: a loopback peer in a process of this user
// (this one, or another process of the prefix) is this user's, found through the system's TCP
// table and the owning process's token (where Wine names no owner, as in its IPv6 table, the
// check cannot tell); an end that no connection has is never taken as ours.
// Run with --hold HOST PORT, the program is the other process: it connects, says "connected" on
// its standard output, and holds the connection until its input ends.

#include "service/peeruser.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

using padservice::PeerUser;

constexpr int kWaitMs = 20000;

struct Family {
    const char* name;
    QHostAddress loopback;
};

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

class PeerUserTest : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        if (!server.listen(GetParam().loopback, 0))
            GTEST_SKIP() << "this system has no " << GetParam().name << " loopback: " << server.errorString().toStdString();
    }

    // The server's end of the next connection, once it has come.
    QTcpSocket* accepted()
    {
        if (!server.waitForNewConnection(kWaitMs))
            return nullptr;
        return server.nextPendingConnection();
    }

    static PeerUser peerOf(const QTcpSocket& end)
    {
        return padservice::peerUser(end.localAddress(), end.localPort(), end.peerAddress(), end.peerPort());
    }

    // What a peer of this user's is told as. Wine 8's IPv6 table names no owning process (pid 0
    // in every row): there the check cannot tell, and must never say the peer is ours.
    static PeerUser ours()
    {
        const bool ownerNamed = !(underWine() && GetParam().loopback.protocol() == QAbstractSocket::IPv6Protocol);
        return ownerNamed ? PeerUser::Same : PeerUser::Unknown;
    }

    QTcpServer server;
};

TEST_P(PeerUserTest, ThisProcessIsThisUsers)
{
    QTcpSocket client;
    client.connectToHost(GetParam().loopback, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(kWaitMs)) << client.errorString().toStdString();
    QTcpSocket* end = accepted();
    ASSERT_NE(end, nullptr) << "no connection came to the server";
    EXPECT_EQ(peerOf(*end), ours());
}

TEST_P(PeerUserTest, AnotherProcessOfThisUserIsThisUsers)
{
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--hold"), GetParam().loopback.toString(), QString::number(server.serverPort())});
    ASSERT_TRUE(other.waitForStarted(kWaitMs)) << other.errorString().toStdString();
    QTcpSocket* end = accepted();
    ASSERT_NE(end, nullptr) << "the other process did not connect: " << other.readAllStandardError().toStdString();
    ASSERT_TRUE(other.waitForReadyRead(kWaitMs)) << "the other process did not say it is connected";
    EXPECT_EQ(peerOf(*end), ours());
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(kWaitMs));
}

// An end that is in no row: a port pair no connection has, or the ends given the wrong way round
// to a listening server's own port.
TEST_P(PeerUserTest, AnEndOfNoConnectionIsUnknown)
{
    const QHostAddress loopback = GetParam().loopback;
    EXPECT_EQ(padservice::peerUser(loopback, server.serverPort(), loopback, 1), PeerUser::Unknown);
    QTcpSocket client;
    client.connectToHost(loopback, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(kWaitMs)) << client.errorString().toStdString();
    QTcpSocket* end = accepted();
    ASSERT_NE(end, nullptr);
    // Of another family than the connection's.
    const QHostAddress other = loopback == QHostAddress(QHostAddress::LocalHost) ? QHostAddress(QHostAddress::LocalHostIPv6)
                                                                                  : QHostAddress(QHostAddress::LocalHost);
    EXPECT_EQ(padservice::peerUser(other, end->localPort(), other, end->peerPort()), PeerUser::Unknown);
    EXPECT_EQ(padservice::peerUser(loopback, end->localPort(), loopback, quint16(end->peerPort() + 1)), PeerUser::Unknown);
}

INSTANTIATE_TEST_SUITE_P(Loopback, PeerUserTest,
                         ::testing::Values(Family{"IPv4", QHostAddress(QHostAddress::LocalHost)},
                                           Family{"IPv6", QHostAddress(QHostAddress::LocalHostIPv6)}),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// The other process: connects, says so, and holds on until its input ends.
int hold(const QString& host, const QString& port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(host), port.toUShort());
    if (!socket.waitForConnected(kWaitMs)) {
        std::cerr << "cannot connect: " << socket.errorString().toStdString() << "\n";
        return 1;
    }
    std::cout << "connected" << std::endl;
    std::string rest;
    std::getline(std::cin, rest);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--hold") == 0)
        return hold(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
