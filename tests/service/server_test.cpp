// The service's server over a real socket: the handshake's checks (Host, Origin, the peer's user
// or key), the pages and their headers, the bounds (size, rate, time, connections) each closing
// with its code and words and handing the pad back while the service goes on serving, busy and
// the handover. Pages are QWebSockets or raw HTTP on loopback; the pad is the simulated one,
// traced.

#include "pad/tracingtarget.h"
#include "service/padhost_sim.h"
#include "service/padsession.h"
#include "service/peeruser.h"
#include "service/server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using padservice::Limits;
using padservice::PeerUser;

constexpr int kWaitMs = 10000;
const std::string kKey(64, 'a');

// The service as main() puts it together, on a free port, with a folder of pages of its own.
struct Service {
    explicit Service(Limits limits = {}, std::function<void(padservice::ServerSetup&)> adjust = {})
    {
        EXPECT_TRUE(pages.isValid());
        for (const auto& [name, text] : {std::pair{"console.html", "<!DOCTYPE html><title>console</title>"},
                                         std::pair{"padclient.js", "export const x = 1;\n"}}) {
            QFile file(pages.filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        host = padservice::openSimulatedPad({{}, false, [] { return std::int64_t(0); }});
        tracing = std::make_unique<pad::TracingTarget>(
            host->target(), [this](std::string_view line) { trace.emplace_back(line); }, pad::TextForm{},
            pad::EventLines::LeftToReceiver);
        broker = std::make_unique<padservice::PadBroker>(*host, *tracing, limits,
                                                         padservice::HelloFacts{"0.1", "simulated", ""},
                                                         [this](const std::string& line) { trace.push_back(line); });
        padservice::ServerSetup setup;
        setup.port = 0;
        setup.limits = limits;
        setup.key = kKey;
        setup.pages = pages.path();
        setup.log = [this](const std::string& line) { log.push_back(line); };
        if (adjust)
            adjust(setup);
        server = std::make_unique<padservice::Server>(std::move(setup), padservice::brokerPages(*broker));
        server->listen();
    }
    ~Service()
    {
        server.reset();
        broker.reset();
    }

    std::string port() const { return std::to_string(server->port()); }
    std::string origin() const { return "http://127.0.0.1:" + port(); }
    bool logged(const std::string& words) const
    {
        for (const std::string& line : log)
            if (line.find(words) != std::string::npos)
                return true;
        return false;
    }

    QTemporaryDir pages;
    std::unique_ptr<padservice::PadHost> host;
    std::vector<std::string> trace;
    std::unique_ptr<pad::TracingTarget> tracing;
    std::unique_ptr<padservice::PadBroker> broker;
    std::unique_ptr<padservice::Server> server;
    std::vector<std::string> log;
};

// What a raw HTTP exchange got back: the status, the head and the body (for a 101, none).
struct Reply {
    int status = 0;
    std::string head;
    std::string body;
};

Reply exchange(const std::string& port, const std::string& request, const QHostAddress& at = QHostAddress::LocalHost)
{
    QTcpSocket socket;
    socket.connectToHost(at, quint16(std::stoi(port)));
    if (!socket.waitForConnected(kWaitMs))
        return {};
    socket.write(request.data(), qint64(request.size()));
    QByteArray got;
    const auto complete = [&] {
        got += socket.readAll();
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end < 0)
            return socket.state() == QAbstractSocket::UnconnectedState;
        if (got.startsWith("HTTP/1.1 101"))
            return true;
        return socket.state() == QAbstractSocket::UnconnectedState;
    };
    EXPECT_TRUE(QTest::qWaitFor(complete, kWaitMs)) << "no whole answer to " << request;
    Reply reply;
    const qsizetype end = got.indexOf("\r\n\r\n");
    reply.head = got.left(end).toStdString();
    reply.body = got.mid(end + 4).toStdString();
    if (got.startsWith("HTTP/1.1 "))
        reply.status = got.mid(9, 3).toInt();
    return reply;
}

std::string upgrade(const std::string& host, const std::string& headers, const std::string& target = "/pad")
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers
         + "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
}

// A page on a QWebSocket: what it was sent, and how it was closed.
struct Page {
    explicit Page(const std::string& origin, const std::string& url)
        : socket(QString::fromStdString(origin))
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& text) { texts.push_back(text.toStdString()); });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] {
            closed = true;
            code = int(socket.closeCode());
            reason = socket.closeReason().toStdString();
        });
        socket.open(QUrl(QString::fromStdString(url)));
        EXPECT_TRUE(QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }, kWaitMs));
    }
    // What the socket says as it goes reaches nothing of this page, which goes first.
    ~Page() { socket.disconnect(); }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    static std::unique_ptr<Page> to(const Service& service)
    {
        return std::make_unique<Page>(service.origin(), "ws://127.0.0.1:" + service.port() + "/pad");
    }
    void send(const std::string& text) { socket.sendTextMessage(QString::fromStdString(text)); }
    // The hello answered, or closed.
    bool hello()
    {
        send(R"({"hello":1})");
        return QTest::qWaitFor([this] { return !texts.empty() || closed; }, kWaitMs) && !texts.empty()
            && texts.front().rfind(R"({"hello":1,)", 0) == 0;
    }
    bool waitClosed() { return QTest::qWaitFor([this] { return closed; }, kWaitMs); }

    QWebSocket socket;
    std::vector<std::string> texts;
    bool closed = false;
    int code = 0;
    std::string reason;
};

// A raw client's WebSocket, upgraded and greeted (frames masked with a zero key, as a client must
// mask); it answers nothing by itself, pings included. A browser sends no frame before the
// upgrade is answered, nor does this.
bool rawHello(QTcpSocket& socket, const Service& service)
{
    socket.connectToHost(QHostAddress::LocalHost, service.server->port());
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(QByteArray::fromStdString(upgrade("127.0.0.1:" + service.port(), "Origin: " + service.origin() + "\r\n")));
    // The 101 has no body; nothing follows it until the page speaks.
    QByteArray head;
    if (!QTest::qWaitFor([&] {
            head += socket.readAll();
            return head.endsWith("\r\n\r\n");
        }, kWaitMs))
        return false;
    const QByteArray hello = R"({"hello":1})";
    socket.write(QByteArray("\x81") + char(0x80 | hello.size()) + QByteArray(4, '\0') + hello);
    return head.startsWith("HTTP/1.1 101 ") && QTest::qWaitFor([&] { return service.broker->held(); }, kWaitMs);
}

// --- The handshake ---------------------------------------------------------------------------

struct HandshakeCase {
    const char* name;
    std::string host;       // PORT stands for the service's port
    std::string headers;    // ORIGIN for the service's own
    int status;
    std::string words;      // in the body and in the log; empty for an accepted upgrade
};

std::string filled(std::string text, const Service& service)
{
    for (const auto& [mark, value] : {std::pair{std::string("ORIGIN"), service.origin()}, std::pair{std::string("PORT"), service.port()}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), value);
    }
    return text;
}

class Handshake : public testing::TestWithParam<HandshakeCase> {};

TEST_P(Handshake, IsAcceptedOrRefusedWithItsReason)
{
    const HandshakeCase& row = GetParam();
    Service service({}, [](padservice::ServerSetup& setup) { setup.allowedOrigins = {"https://shop.example"}; });
    const Reply reply = exchange(service.port(), upgrade(filled(row.host, service), filled(row.headers, service)));
    EXPECT_EQ(reply.status, row.status) << reply.head;
    if (row.words.empty())
        return;
    const std::string words = filled(row.words, service);
    EXPECT_EQ(reply.body, words + "\n");
    EXPECT_TRUE(service.logged("\"GET /pad\": " + words)) << "not in the log: " << words;
}

INSTANTIATE_TEST_SUITE_P(Server, Handshake, testing::Values(
    HandshakeCase{"OwnOrigin", "127.0.0.1:PORT", "Origin: ORIGIN\r\n", 101, ""},
    HandshakeCase{"LocalhostInAnyCase", "LocalHost:PORT", "Origin: ORIGIN\r\n", 101, ""},
    HandshakeCase{"V6Host", "[::1]:PORT", "Origin: ORIGIN\r\n", 101, ""},
    HandshakeCase{"AddedOrigin", "127.0.0.1:PORT", "Origin: https://shop.example\r\n", 101, ""},
    HandshakeCase{"Rebinding", "rebind.test:PORT", "Origin: ORIGIN\r\n", 403,
                  "Host \"rebind.test:PORT\" is not this service's own address (127.0.0.1:PORT, [::1]:PORT or localhost:PORT)"},
    HandshakeCase{"HostWithoutPort", "127.0.0.1", "Origin: ORIGIN\r\n", 403,
                  "Host \"127.0.0.1\" is not this service's own address (127.0.0.1:PORT, [::1]:PORT or localhost:PORT)"},
    HandshakeCase{"OriginNotAllowed", "127.0.0.1:PORT", "Origin: http://evil.example\r\n", 403,
                  "origin \"http://evil.example\" may not use the pad: it is not on the allow-list "
                  "(--allow-origin or the settings file adds it)"},
    HandshakeCase{"OriginOfAnotherPort", "127.0.0.1:PORT", "Origin: http://127.0.0.1:1\r\n", 403,
                  "origin \"http://127.0.0.1:1\" may not use the pad: it is not on the allow-list "
                  "(--allow-origin or the settings file adds it)"},
    HandshakeCase{"NoOrigin", "127.0.0.1:PORT", "", 403,
                  "a request with no Origin (from no browser) is refused unless --allow-no-origin is given"},
    HandshakeCase{"TwoOrigins", "127.0.0.1:PORT", "Origin: ORIGIN\r\nOrigin: ORIGIN\r\n", 400,
                  "the request names more than one Origin"}),
    [](const testing::TestParamInfo<HandshakeCase>& info) { return std::string(info.param.name); });

TEST(Server, NoOriginIsAcceptedWhereAllowed)
{
    Service service({}, [](padservice::ServerSetup& setup) { setup.allowNoOrigin = true; });
    EXPECT_EQ(exchange(service.port(), upgrade("127.0.0.1:" + service.port(), "")).status, 101);
}

TEST(Server, RefusesMalformedAndUnservedRequests)
{
    Service service;
    const std::string host = "Host: 127.0.0.1:" + service.port() + "\r\n";
    const struct {
        std::string request;
        int status;
        std::string words;
    } rows[] = {
        {"GET / HTTP/1.0\r\n" + host + "\r\n", 400, "the request line is not METHOD TARGET HTTP/1.1"},
        {"GET http://x/ HTTP/1.1\r\n" + host + "\r\n", 400, "the request's target is not a path from /"},
        {"GET / HTTP/1.1\r\n" + host + " folded\r\n\r\n", 400, "a header line is not NAME: VALUE"},
        {"GET / HTTP/1.1\r\n\r\n", 400, "the request names no Host"},
        {"GET / HTTP/1.1\r\n" + host + host + "\r\n", 400, "the request names more than one Host"},
        {"POST / HTTP/1.1\r\n" + host + "\r\n", 405, "the service serves its pages to GET and HEAD alone"},
        {"GET /../etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404, "no such page"},
        {"GET /pad HTTP/1.1\r\n" + host + "\r\n", 426, "/pad is the pad's WebSocket: it takes a WebSocket upgrade alone"},
        {"GET / HTTP/1.1\r\nHost: rebind.test:" + service.port() + "\r\n\r\n", 403,
         "Host \"rebind.test:" + service.port() + "\" is not this service's own address (127.0.0.1:" + service.port()
             + ", [::1]:" + service.port() + " or localhost:" + service.port() + ")"},
        {"GET / HTTP/1.1\r\nX: " + std::string(17 * 1024, 'x') + "\r\n\r\n", 431,
         "the request's line and headers are over 16384 bytes"},
    };
    for (const auto& row : rows) {
        const Reply reply = exchange(service.port(), row.request);
        EXPECT_EQ(reply.status, row.status) << row.request.substr(0, 60);
        EXPECT_EQ(reply.body, row.words + "\n");
    }
    // An upgrade Qt's WebSocket server would close without a word is answered here.
    const std::string upgradeOnly = "GET /pad HTTP/1.1\r\n" + host + "Origin: " + service.origin()
                                  + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    for (const std::string& lacking : {upgradeOnly + "Sec-WebSocket-Version: 13\r\n\r\n",
                                       upgradeOnly + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8\r\n\r\n"}) {
        const Reply reply = exchange(service.port(), lacking);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, "the WebSocket upgrade names no Sec-WebSocket-Key, or a version other than 13\n");
    }
    const Reply notUpgraded = exchange(service.port(), "GET /pad HTTP/1.1\r\n" + host + "Origin: " + service.origin()
                                                           + "\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(notUpgraded.status, 426);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.server->connections() == 0; }, kWaitMs))
        << service.server->connections() << " still counted";
}

TEST(Server, ServesItsPagesWithTheirHeaders)
{
    Service service({}, [](padservice::ServerSetup& setup) { setup.allowedOrigins = {"https://shop.example"}; });
    const std::string host = "Host: localhost:" + service.port() + "\r\n";

    const Reply console = exchange(service.port(), "GET /?x=1 HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(console.status, 200);
    EXPECT_EQ(console.body, "<!DOCTYPE html><title>console</title>");
    for (const std::string header :
         {"Content-Type: text/html; charset=utf-8", "Cache-Control: no-store", "X-Content-Type-Options: nosniff",
          "Content-Security-Policy: default-src 'none'; script-src 'self'"})
        EXPECT_NE(console.head.find("\r\n" + header), std::string::npos) << header << " not in\n" << console.head;
    EXPECT_EQ(console.head.find("Access-Control-Allow-Origin"), std::string::npos);

    // Importable from an allowed origin's page, and from no other.
    const Reply client = exchange(service.port(), "GET /padclient.js HTTP/1.1\r\n" + host + "Origin: https://shop.example\r\n\r\n");
    EXPECT_EQ(client.body, "export const x = 1;\n");
    EXPECT_NE(client.head.find("\r\nContent-Type: text/javascript; charset=utf-8"), std::string::npos);
    EXPECT_NE(client.head.find("\r\nAccess-Control-Allow-Origin: https://shop.example\r\n"), std::string::npos);
    EXPECT_EQ(client.head.find("Content-Security-Policy"), std::string::npos);
    const Reply other = exchange(service.port(), "GET /padclient.js HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n");
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.head.find("Access-Control-Allow-Origin"), std::string::npos);

    const Reply head = exchange(service.port(), "HEAD /padclient.js HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.head.find("\r\nContent-Length: 20"), std::string::npos);
    EXPECT_EQ(head.body, "");

    const std::string preflight = "OPTIONS /padclient.js HTTP/1.1\r\n" + host
                                + "Access-Control-Request-Method: GET\r\nAccess-Control-Request-Private-Network: true\r\n";
    const Reply allowed = exchange(service.port(), preflight + "Origin: https://shop.example\r\n\r\n");
    EXPECT_EQ(allowed.status, 204);
    EXPECT_NE(allowed.head.find("\r\nAccess-Control-Allow-Private-Network: true"), std::string::npos);
    EXPECT_NE(allowed.head.find("\r\nAccess-Control-Allow-Origin: https://shop.example"), std::string::npos);
    EXPECT_EQ(exchange(service.port(), preflight + "Origin: http://evil.example\r\n\r\n").status, 403);
}

// --- The peer's user --------------------------------------------------------------------------

struct UserCase {
    const char* name;
    PeerUser user;
    std::string query;
    int status;
    std::string words;
};

class User : public testing::TestWithParam<UserCase> {};

TEST_P(User, IsThisUsersOrShowsTheKey)
{
    const UserCase& row = GetParam();
    Service service({}, [&row](padservice::ServerSetup& setup) {
        setup.peerUser = [&row](const QHostAddress&, quint16, const QHostAddress&, quint16) { return row.user; };
    });
    const Reply reply = exchange(service.port(), upgrade("127.0.0.1:" + service.port(), "Origin: " + service.origin() + "\r\n",
                                                         "/pad" + row.query));
    EXPECT_EQ(reply.status, row.status);
    if (!row.words.empty()) {
        EXPECT_EQ(reply.body, row.words + "\n");
    }
    // The key is never written to the log.
    for (const std::string& line : service.log)
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Server, User, testing::Values(
    UserCase{"Same", PeerUser::Same, "", 101, ""},
    UserCase{"OtherEvenWithTheKey", PeerUser::Other, "?key=" + kKey, 403, "the connection comes from another user's process"},
    UserCase{"UnknownWithTheKey", PeerUser::Unknown, "?v=1&key=" + kKey, 101, ""},
    UserCase{"UnknownWithoutKey", PeerUser::Unknown, "", 403,
             "the system cannot tell whose connection this is, and it shows no key (the service's start page gives "
             "this user's browser the key)"},
    UserCase{"UnknownWithAnotherKey", PeerUser::Unknown, "?key=" + std::string(64, 'b'), 403,
             "the key shown is not this service's"},
    UserCase{"UnknownWithAShorterKey", PeerUser::Unknown, "?key=" + kKey.substr(1), 403, "the key shown is not this service's"}),
    [](const testing::TestParamInfo<UserCase>& info) { return std::string(info.param.name); });

// The system's own answer: a connection of this user's, over either loopback, is Same; one of
// another user's process (run as nobody, which needs root) is Other, and refused.
TEST(PeerUser, TellsThisUsersConnectionsFromAnothers)
{
    for (const QHostAddress& loopback : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(loopback, 0));
        QTcpSocket client;
        client.connectToHost(loopback, listener.serverPort());
        ASSERT_TRUE(listener.waitForNewConnection(kWaitMs));
        QTcpSocket* accepted = listener.nextPendingConnection();
        EXPECT_EQ(padservice::peerUser(accepted->localAddress(), accepted->localPort(), accepted->peerAddress(), accepted->peerPort()),
                  PeerUser::Same)
            << loopback.toString().toStdString();
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's connection needs root, to run a client as nobody";
    Service service;
    const std::string request = upgrade("127.0.0.1:" + service.port(), "Origin: " + service.origin() + "\r\n");
    QProcess other;
    other.start(QStringLiteral("setpriv"),
                {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "bash", "-c",
                 "exec 3<>/dev/tcp/127.0.0.1/" + QString::fromStdString(service.port()) + " && printf '%s' \"$0\" >&3 && cat <&3",
                 QString::fromStdString(request)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, kWaitMs)) << "the client as nobody did not end";
    const std::string reply = other.readAllStandardOutput().toStdString();
    EXPECT_EQ(reply.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << reply << other.readAllStandardError().toStdString();
    EXPECT_NE(reply.find("\r\n\r\nthe connection comes from another user's process\n"), std::string::npos) << reply;
}

// --- Pages on the pad ---------------------------------------------------------------------------

// The lines the handover writes: the release sequence twice, the ink cleared, the store white.
const std::vector<std::string> kHandover = [] {
    std::vector<std::string> lines;
    for (int twice = 0; twice < 2; ++twice)
        lines.insert(lines.end(), {"put 28 I2:1", "call 105 I2:0 I2:0 I2:0 I2:320 I2:240", "put 60 I2:1", "put 28 I2:0"});
    lines.insert(lines.end(), {"call 67", "call 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:7", "call 107 I2:0 -> I2:0",
                              "call 107 I2:1 -> I2:0", "call 107 I2:2 -> I2:0", "call 107 I2:3 -> I2:0"});
    return lines;
}();

TEST(Server, ASecondPageIsBusyAndThePadIsHandedBackWhenTheHolderGoes)
{
    Service service;
    auto first = Page::to(service);
    ASSERT_TRUE(first->hello());
    first->send(R"({"req":1,"kind":"put","id":28,"args":[{"I2":1}]})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->texts.size() == 2; }, kWaitMs));
    EXPECT_EQ(first->texts[1], R"({"req":1})");

    auto second = Page::to(service);
    EXPECT_FALSE(second->hello());
    ASSERT_TRUE(second->waitClosed());
    EXPECT_EQ(second->code, 4001);
    EXPECT_EQ(second->reason, "another page holds the pad");
    EXPECT_EQ(second->texts, std::vector<std::string>{R"({"closing":"busy","why":"another page holds the pad"})"});

    first->socket.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.broker->held(); }, kWaitMs)) << "the pad was not handed back";
    std::vector<std::string> expected{"put 28 I2:1"};
    expected.insert(expected.end(), kHandover.begin(), kHandover.end());
    EXPECT_EQ(service.trace, expected);

    auto third = Page::to(service);
    EXPECT_TRUE(third->hello());
    // Every connection gone is counted no more.
    third->socket.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.server->connections() == 0; }, kWaitMs))
        << service.server->connections() << " still counted";
}

// Each bound closes the page with its code, its words as the reason and in the closing message,
// hands the pad back, and leaves the service serving the next page.
TEST(Server, EachBoundClosesThePageAndTheServiceGoesOn)
{
    Limits limits;
    limits.textBytes = 4096;
    limits.pictureBytes = 1000;
    limits.messagesPerSecond = 20;
    const struct {
        const char* name;
        std::function<void(Page&)> act;
        int code;
        std::string word;
        std::string why;
    } rows[] = {
        {"text", [](Page& page) { page.send(R"({"req":1,"end":true,"x":")" + std::string(4096, 'x') + "\"}"); }, 4004,
         "too-big", "a text message over 4096 bytes"},
        {"picture", [](Page& page) { page.socket.sendBinaryMessage(QByteArray(1009, '\0')); }, 4004, "too-big",
         "a picture message over 1008 bytes"},
        {"flood",
         [](Page& page) {
             for (int n = 0; n < 21; ++n)
                 page.send(R"({"req":)" + std::to_string(n) + R"(,"pause":0})");
         },
         4005, "flood", "more than 20 messages in one second"},
    };
    Service service(limits);
    for (const auto& row : rows) {
        auto page = Page::to(service);
        ASSERT_TRUE(page->hello()) << row.name;
        row.act(*page);
        ASSERT_TRUE(page->waitClosed()) << row.name;
        EXPECT_EQ(page->code, row.code) << row.name;
        EXPECT_EQ(page->reason, row.why) << row.name;
        EXPECT_EQ(page->texts.back(), R"({"closing":")" + row.word + R"(","why":")" + row.why + R"("})") << row.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !service.broker->held(); }, kWaitMs)) << row.name;
        EXPECT_TRUE(service.logged(": " + std::to_string(row.code) + " " + row.word + ": " + row.why)) << row.name;
    }
    EXPECT_TRUE(Page::to(service)->hello());
}

// What Qt's WebSocket layer refuses itself, before the service sees a message: a frame past twice
// the largest bound (at its header, its payload never read) and text that is not UTF-8. The
// close code is Qt's; the pad is handed back all the same.
TEST(Server, WhatTheWebSocketLayerRefusesItselfStillHandsThePadBack)
{
    Limits limits;
    limits.textBytes = 4096;
    limits.pictureBytes = 1000;   // the ceiling: twice 4096
    const struct {
        const char* name;
        QByteArray frame;   // masked with a zero key
        int code;
    } rows[] = {
        {"a frame past the ceiling", QByteArray("\x81\xfe\x23\x28", 4) + QByteArray(4, '\0'), 1009},
        {"not UTF-8", QByteArray("\x81\x82", 2) + QByteArray(4, '\0') + QByteArray("\xc3\x28", 2), 1007},
    };
    Service service(limits);
    for (const auto& row : rows) {
        QTcpSocket socket;
        ASSERT_TRUE(rawHello(socket, service)) << row.name;
        socket.write(row.frame);
        QByteArray got;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            got += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, kWaitMs)) << row.name;
        const qsizetype close = got.lastIndexOf(QByteArray("\x88", 1));
        ASSERT_GE(close, 0) << row.name;
        EXPECT_EQ((quint8(got[close + 2]) << 8) | quint8(got[close + 3]), row.code) << row.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !service.broker->held(); }, kWaitMs)) << row.name;
    }
}

TEST(Server, APageThatSaysNoHelloIsClosedIdle)
{
    Limits limits;
    limits.helloSeconds = 1;
    Service service(limits);
    auto page = Page::to(service);
    ASSERT_TRUE(page->waitClosed());
    EXPECT_EQ(page->code, 4006);
    EXPECT_EQ(page->texts, std::vector<std::string>{R"({"closing":"idle","why":"no hello within 1 s"})"});
}

TEST(Server, APageThatAnswersNoPingIsClosedIdleAndThePadHandedBack)
{
    Limits limits;
    limits.pingSeconds = 1;
    limits.pongSeconds = 1;
    Service service(limits);
    QTcpSocket socket;
    ASSERT_TRUE(rawHello(socket, service));
    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        got += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, kWaitMs)) << "not closed";
    EXPECT_FALSE(service.broker->held());
    const QByteArray why = "no answer to the service's ping within 1 s";
    EXPECT_TRUE(got.contains(R"({"closing":"idle","why":")" + why + "\"}")) << got.toStdString();
    // The close frame: 0x88, its length, the code 4006, the words.
    EXPECT_TRUE(got.contains(QByteArray("\x88") + char(2 + why.size()) + "\x0f\xa6" + why)) << got.toHex().toStdString();
}

TEST(Server, ConnectionsAndRequestHeadsAreBounded)
{
    Limits limits;
    limits.connections = 2;
    limits.headerSeconds = 1;
    Service service(limits);
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int n = 0; n < 2; ++n) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, service.server->port());
        ASSERT_TRUE(silent.back()->waitForConnected(kWaitMs));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.server->connections() == 2; }, kWaitMs));
    const Reply third = exchange(service.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + service.port() + "\r\n\r\n");
    EXPECT_EQ(third.status, 503);
    EXPECT_EQ(third.body, "too many connections are open (2 at most)\n");
    // The two that said nothing are answered once their time is up, and counted no more.
    for (const auto& socket : silent) {
        QByteArray got;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            got += socket->readAll();
            return socket->state() == QAbstractSocket::UnconnectedState;
        }, kWaitMs));
        EXPECT_TRUE(got.startsWith("HTTP/1.1 408 ")) << got.toStdString();
        EXPECT_TRUE(got.endsWith("\r\n\r\nthe request's line and headers did not arrive within 1 s\n")) << got.toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.server->connections() == 0; }, kWaitMs));
    EXPECT_EQ(exchange(service.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + service.port() + "\r\n\r\n").status, 200);
}

} // namespace
