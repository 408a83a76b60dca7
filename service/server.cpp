#include "service/server.h"

#include "pad/tracetext.h"
#include "service/origins.h"
#include "service/sendinghalf.h"
#include "service/servicekey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace padservice {

namespace {

// A close frame carries at most 123 bytes of reason; words cut there end on a whole character.
QString closeReason(const std::string& why)
{
    std::size_t length = std::min<std::size_t>(why.size(), 123);
    while (length > 0 && length < why.size() && (static_cast<unsigned char>(why[length]) & 0xc0) == 0x80)
        --length;
    return QString::fromUtf8(why.data(), qsizetype(length));
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool tokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A request's line and headers, as far as the service reads them.
struct RequestHead {
    std::string method;
    std::string path;    // the target before any '?'
    std::string query;   // after it
    std::multimap<std::string, std::string> headers;   // names in lower case

    std::vector<std::string> all(const std::string& name) const
    {
        std::vector<std::string> values;
        const auto [first, last] = headers.equal_range(name);
        for (auto at = first; at != last; ++at)
            values.push_back(at->second);
        return values;
    }
    bool hasToken(const std::string& name, std::string_view token) const
    {
        for (const std::string& value : all(name)) {
            std::string_view rest = value;
            while (!rest.empty()) {
                const std::size_t comma = std::min(rest.find(','), rest.size());
                if (lower(trimmed(rest.substr(0, comma))) == token)
                    return true;
                rest.remove_prefix(std::min(comma + 1, rest.size()));
            }
        }
        return false;
    }
};

// The head up to and without its blank line; nothing where it is not HTTP/1.1 as a browser
// writes it (why then says so).
std::optional<RequestHead> readHead(std::string_view head, std::string& why)
{
    RequestHead read;
    const auto nextLine = [&head] {
        const std::size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
        return line;
    };
    const std::string_view requestLine = nextLine();
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace || requestLine.substr(lastSpace + 1) != "HTTP/1.1") {
        why = "the request line is not METHOD TARGET HTTP/1.1";
        return std::nullopt;
    }
    read.method = std::string(requestLine.substr(0, firstSpace));
    const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    if (target.empty() || target.front() != '/' || target.find(' ') != std::string_view::npos) {
        why = "the request's target is not a path from /";
        return std::nullopt;
    }
    const std::size_t question = std::min(target.find('?'), target.size());
    read.path = std::string(target.substr(0, question));
    read.query = std::string(target.substr(std::min(question + 1, target.size())));
    while (!head.empty()) {
        const std::string_view line = nextLine();
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0
            || !std::all_of(line.begin(), line.begin() + std::ptrdiff_t(colon), tokenChar)) {
            why = "a header line is not NAME: VALUE";
            return std::nullopt;
        }
        read.headers.emplace(lower(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
    }
    return read;
}

// The value of one parameter of a query (a=1&key=...), as it stands; nothing where it is absent.
std::optional<std::string> queryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const std::size_t amp = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, amp);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        query.remove_prefix(std::min(amp + 1, query.size()));
    }
    return std::nullopt;
}

const char* statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    }
    return "Error";
}

QByteArray contentType(const QString& name)
{
    static const std::map<QString, QByteArray> types{
        {QStringLiteral("html"), "text/html; charset=utf-8"},  {QStringLiteral("js"), "text/javascript; charset=utf-8"},
        {QStringLiteral("css"), "text/css; charset=utf-8"},    {QStringLiteral("json"), "application/json"},
        {QStringLiteral("png"), "image/png"},                  {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("ico"), "image/x-icon"},               {QStringLiteral("txt"), "text/plain; charset=utf-8"},
    };
    const auto found = types.find(name.section(QLatin1Char('.'), -1).toLower());
    return found == types.end() ? QByteArray("application/octet-stream") : found->second;
}

// "127.0.0.1:40412", "[::1]:40412": a peer as the log names it.
std::string endpoint(const QHostAddress& address, quint16 port)
{
    const QString text = address.toString();
    const QString shown = address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + text + "]" : text;
    return shown.toStdString() + ":" + std::to_string(port);
}

constexpr unsigned char kTextFrame = 0x1;
constexpr unsigned char kCloseFrame = 0x8;

// The head of a whole (final) frame of the given opcode, unmasked as a server's frames are.
QByteArray frameHeader(unsigned char opcode, std::size_t length)
{
    QByteArray head;
    head.append(char(0x80 | opcode));
    if (length < 126) {
        head.append(char(length));
    } else if (length <= 0xffff) {
        head.append(char(126));
        for (int shift = 8; shift >= 0; shift -= 8)
            head.append(char((length >> shift) & 0xff));
    } else {
        head.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            head.append(char((std::uint64_t(length) >> shift) & 0xff));
    }
    return head;
}

} // namespace

// One WebSocket of a page, from the handshake to its close: the bounds held, the messages handed
// to the page's link, and the link told once the connection has gone.
class Server::Connection {
public:
    // tcp: the socket under the WebSocket, where it is known, for the lingering close.
    Connection(Server& server, QWebSocket* socket, QTcpSocket* tcp)
        : m_server(server)
        , m_socket(socket)
        , m_tcp(tcp)
        , m_times(std::size_t(std::max(server.m_setup.limits.messagesPerSecond, 1)))
        , m_hello(new QTimer(&m_context))
        , m_ping(new QTimer(&m_context))
        , m_pong(new QTimer(&m_context))
    {
        const Limits& limits = server.m_setup.limits;
        m_peer = endpoint(socket->peerAddress(), socket->peerPort());
        // Qt cuts off what is past twice the largest message outright; what lies between is
        // refused here, with the closing message.
        const quint64 ceiling = 2 * quint64(std::max(limits.textBytes, limits.pictureBytes + 8));
        socket->setMaxAllowedIncomingFrameSize(ceiling);
        socket->setMaxAllowedIncomingMessageSize(ceiling);
        m_clock.start();

        m_hello->setSingleShot(true);
        QObject::connect(m_hello, &QTimer::timeout, &m_context, [this, limits] {
            close({CloseCode::Idle, "no hello within " + std::to_string(limits.helloSeconds) + " s"});
        });
        m_hello->start(limits.helloSeconds * 1000);
        QObject::connect(m_ping, &QTimer::timeout, &m_context, [this, limits] {
            m_socket->ping();
            if (!m_pong->isActive())
                m_pong->start(limits.pongSeconds * 1000);
        });
        m_ping->start(limits.pingSeconds * 1000);
        m_pong->setSingleShot(true);
        QObject::connect(m_pong, &QTimer::timeout, &m_context, [this, limits] {
            close({CloseCode::Idle, "no answer to the service's ping within " + std::to_string(limits.pongSeconds) + " s"});
        });
        QObject::connect(socket, &QWebSocket::pong, &m_context, [this] { m_pong->stop(); });

        QObject::connect(socket, &QWebSocket::textFrameReceived, &m_context, [this, limits](const QString& frame, bool last) {
            // A UTF-16 unit is at least one byte of UTF-8: a message past the bound in units is past it in bytes.
            frameArrived(std::size_t(frame.size()), last, limits.textBytes, "a text message over ");
        });
        QObject::connect(socket, &QWebSocket::binaryFrameReceived, &m_context, [this, limits](const QByteArray& frame, bool last) {
            frameArrived(std::size_t(frame.size()), last, limits.pictureBytes + 8, "a picture message over ");
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, &m_context, [this, limits](const QString& message) {
            if (!admitted())
                return;
            const QByteArray bytes = message.toUtf8();
            if (std::size_t(bytes.size()) > limits.textBytes)
                return tooBig("a text message over ", limits.textBytes);
            m_link->text(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            if (m_link && m_link->greeted())
                m_hello->stop();
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, &m_context, [this, limits](const QByteArray& message) {
            if (!admitted())
                return;
            if (std::size_t(message.size()) > limits.pictureBytes + 8)
                return tooBig("a picture message over ", limits.pictureBytes + 8);
            m_link->binary(std::string_view(message.constData(), std::size_t(message.size())));
        });
        QObject::connect(socket, &QWebSocket::disconnected, &m_context, [this] { m_server.closed(this); });

        PadBroker::Page page;
        page.send = [this](const std::string& text) { sendText(text); };
        page.close = [this](const Closing& closing) { close(closing); };
        const std::vector<std::string> own = ownOrigins(server.m_port);
        page.ownOrigin = std::find(own.begin(), own.end(), socket->origin().toStdString()) != own.end();
        m_link = server.m_opener(std::move(page));
    }

    // The service stops, or the connection has gone already.
    ~Connection()
    {
        if (!m_closing && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("the pad service stopped"));
            m_socket->flush();
        }
        goneNow();
        m_socket->deleteLater();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Says why, where it still can, closes, and hands the pad back at once (the socket's own end
    // may take a while: the page's browser answers the close when it will).
    void close(const Closing& closing)
    {
        if (m_closing)
            return;
        m_closing = true;
        m_hello->stop();
        m_ping->stop();
        m_pong->stop();
        m_server.log("closed " + m_peer + ": " + std::to_string(int(closing.code)) + " "
                     + std::string(closingWord(closing.code)) + ": " + closing.why);
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->sendTextMessage(QString::fromStdString(closingMessage(closing)));
            if (m_tcp)
                linger(closing);
            else
                m_socket->close(QWebSocketProtocol::CloseCode(closing.code), closeReason(closing.why));
        }
        // Not from inside the link's own call, which may be what closes.
        QTimer::singleShot(0, &m_context, [this] { goneNow(); });
        // A peer that never answers the close is not waited for.
        QTimer::singleShot(5000, &m_context, [this] { m_socket->abort(); });
    }

    void flush() { m_socket->flush(); }

private:
    // A text message, written as its frame straight onto the TCP socket where it is known. Qt's
    // WebSocket takes text only as a QString: an answer of ours, UTF-8 already, would be made
    // UTF-16 and UTF-8 again and framed once more, four copies of a signature's megabytes where
    // one (the socket's buffer) is enough. Frames are written whole, in order with Qt's own.
    void sendText(const std::string& text)
    {
        if (m_closing || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (!m_tcp) {
            m_socket->sendTextMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
            return;
        }
        m_tcp->write(frameHeader(kTextFrame, text.size()));
        m_tcp->write(text.data(), qint64(text.size()));
    }

    // Qt's own close shuts the whole TCP connection at once. A page still sending (a flood, a
    // message over the bound) would then meet a reset, and its system would throw away what
    // reached it last: the closing message and the close. So the close frame is written here,
    // the sending half shut once it is out, and whatever the page still sends is read and
    // dropped until it shuts its own side (or the 5 s of close()'s abort pass).
    void linger(const Closing& closing)
    {
        QTcpSocket* tcp = m_tcp;
        QObject::disconnect(tcp, &QIODevice::readyRead, nullptr, nullptr);
        QObject::connect(tcp, &QIODevice::readyRead, &m_context, [tcp] { tcp->skip(tcp->bytesAvailable()); });
        QObject::connect(tcp, &QAbstractSocket::readChannelFinished, &m_context, [tcp] { tcp->disconnectFromHost(); });
        const QByteArray reason = closeReason(closing.why).toUtf8().left(123);
        const quint16 code = quint16(closing.code);
        QByteArray frame = frameHeader(kCloseFrame, std::size_t(2 + reason.size()));
        frame.append(char(code >> 8));
        frame.append(char(code & 0xff));
        frame.append(reason);
        tcp->write(frame);
        const auto shut = std::make_shared<bool>(false);
        const auto shutWhenSent = [tcp, shut] {
            if (*shut || tcp->bytesToWrite() > 0)
                return;
            *shut = true;
            if (!shutSendingHalf(tcp->socketDescriptor()))
                tcp->abort();
        };
        QObject::connect(tcp, &QIODevice::bytesWritten, &m_context, shutWhenSent);
        tcp->flush();
        shutWhenSent();
        if (tcp->bytesAvailable() > 0)
            tcp->skip(tcp->bytesAvailable());
    }

    void goneNow()
    {
        if (!m_link)
            return;
        std::unique_ptr<PageLink> link = std::move(m_link);
        link->gone();
    }

    // Counted against the rate, and not after the close: false where it is not to be read.
    bool admitted()
    {
        if (m_closing || !m_link)
            return false;
        const qint64 now = m_clock.elapsed();
        const int most = m_server.m_setup.limits.messagesPerSecond;
        if (m_count >= m_times.size() && now - m_times[m_next] < 1000) {
            close({CloseCode::Flood, "more than " + std::to_string(most) + " messages in one second"});
            return false;
        }
        m_times[m_next] = now;
        m_next = (m_next + 1) % m_times.size();
        ++m_count;
        return true;
    }

    void frameArrived(std::size_t size, bool last, std::size_t most, const char* what)
    {
        m_messageBytes += size;
        if (m_messageBytes > most && !m_closing)
            tooBig(what, most);
        if (last)
            m_messageBytes = 0;
    }

    void tooBig(const char* what, std::size_t most)
    {
        close({CloseCode::TooBig, what + std::to_string(most) + " bytes"});
    }

    Server& m_server;
    QWebSocket* m_socket;
    QPointer<QTcpSocket> m_tcp;
    QObject m_context;   // what the socket's signals and the timers reach this through: they go with it
    std::string m_peer;
    std::unique_ptr<PageLink> m_link;
    QElapsedTimer m_clock;
    std::vector<qint64> m_times;   // when each of the last messages came, a ring
    std::size_t m_next = 0;
    std::size_t m_count = 0;
    std::size_t m_messageBytes = 0;   // of the message whose frames are arriving
    bool m_closing = false;
    QTimer* m_hello;
    QTimer* m_ping;
    QTimer* m_pong;
};

Server::Server(ServerSetup setup, PageOpener opener, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_opener(std::move(opener))
    , m_webSockets(new QWebSocketServer(QStringLiteral("pickup-padservice"), QWebSocketServer::NonSecureMode, this))
{
    m_webSockets->setHandshakeTimeout(std::chrono::seconds(m_setup.limits.headerSeconds));
    m_webSockets->setMaxPendingConnections(m_setup.limits.connections);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &Server::upgraded);
    const QDir pages(m_setup.pages);
    for (const QString& name : pages.entryList(QDir::Files)) {
        QFile file(pages.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the service's page " + name.toStdString());
        m_pages.emplace(name, file.readAll());
    }
}

Server::~Server()
{
    // The links go before the sockets and the broker, each page's pad handed back; then the
    // sockets, while what their signals reach is still here.
    m_open.clear();
    for (QTcpServer* listener : m_listeners)
        delete listener;
    delete m_webSockets;
}

void Server::listen()
{
    const auto failure = [](const char* address, std::uint16_t port, const QTcpServer& listener) {
        std::string why = listener.errorString().toStdString();
        if (listener.serverError() == QAbstractSocket::AddressInUseError)
            why += " (another pad service there? --port takes another port)";
        return std::runtime_error("cannot listen on " + std::string(address) + ":" + std::to_string(port) + ": " + why);
    };
    // A free port of 127.0.0.1 may be taken on ::1: another is tried then.
    const int attempts = m_setup.port == 0 ? 16 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto v4 = std::make_unique<QTcpServer>(this);
        if (!v4->listen(QHostAddress::LocalHost, m_setup.port))
            throw failure("127.0.0.1", m_setup.port, *v4);
        const std::uint16_t port = v4->serverPort();
        auto v6 = std::make_unique<QTcpServer>(this);
        bool both = v6->listen(QHostAddress::LocalHostIPv6, port);
        if (!both && v6->serverError() == QAbstractSocket::AddressInUseError) {
            if (attempt + 1 < attempts)
                continue;
            throw failure("[::1]", port, *v6);
        }
        m_port = port;
        m_listeners.push_back(v4.release());
        if (both)
            m_listeners.push_back(v6.release());
        for (QTcpServer* listener : m_listeners)
            connect(listener, &QTcpServer::newConnection, this, [this, listener] { accept(*listener); });
        m_origins = ownOrigins(m_port);
        for (const std::string& origin : m_setup.allowedOrigins)
            if (std::find(m_origins.begin(), m_origins.end(), origin) == m_origins.end())
                m_origins.push_back(origin);
        return;
    }
}

void Server::flush()
{
    for (const auto& connection : m_open)
        connection->flush();
}

void Server::log(const std::string& line) const
{
    if (m_setup.log)
        m_setup.log(line);
}

void Server::accept(QTcpServer& listener)
{
    const Limits& limits = m_setup.limits;
    while (QTcpSocket* socket = listener.nextPendingConnection()) {
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        if (m_connections > limits.connections) {
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            refuse(socket, 503, "too many connections are open (" + std::to_string(limits.connections) + " at most)", {});
            continue;
        }
        // Nothing is taken from the socket until the head is whole: Qt's WebSocket server then
        // reads it as it came. Past the bound, no more is read from the system.
        socket->setReadBufferSize(qint64(limits.headerBytes) + 1);
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        // A socket handed to Qt's WebSocket server is the WebSocket's once upgraded; one whose
        // handshake failed is still ours.
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            const auto handed = std::find(m_handed.begin(), m_handed.end(), socket);
            if (handed != m_handed.end())
                m_handed.erase(handed);
            else if (socket->property("padservice-handed").toBool())
                return;
            socket->deleteLater();
        });
        // Once the head is read or refused, the socket's data is no longer this reader's.
        const auto decided = [socket, deadline] {
            deadline->stop();
            QObject::disconnect(socket, &QIODevice::readyRead, deadline, nullptr);
            deadline->deleteLater();
        };
        connect(deadline, &QTimer::timeout, socket, [this, socket, decided, limits] {
            decided();
            refuse(socket, 408,
                   "the request's line and headers did not arrive within " + std::to_string(limits.headerSeconds) + " s", {});
        });
        connect(socket, &QIODevice::readyRead, deadline, [this, socket, decided, limits] {
            const QByteArray peeked = socket->peek(qint64(limits.headerBytes) + 1);
            const qsizetype end = peeked.indexOf("\r\n\r\n");
            if (end < 0 && std::size_t(peeked.size()) <= limits.headerBytes)
                return;
            decided();
            if (end < 0 || std::size_t(end) + 4 > limits.headerBytes) {
                refuse(socket, 431, "the request's line and headers are over " + std::to_string(limits.headerBytes) + " bytes", {});
                return;
            }
            headRead(socket, peeked.left(end + 2), std::size_t(end) + 4);
        });
        deadline->start(limits.headerSeconds * 1000);
    }
}

void Server::headRead(QTcpSocket* socket, const QByteArray& head, std::size_t headBytes)
{
    std::string why;
    const std::optional<RequestHead> request = readHead(std::string_view(head.constData(), std::size_t(head.size()) - 2), why);
    if (!request)
        return refuse(socket, 400, why, {});
    // What the log shows of the request: never its query, where a key may stand.
    const std::string what = pad::quoteText(request->method + " " + request->path);

    const std::vector<std::string> hosts = request->all("host");
    if (hosts.size() != 1)
        return refuse(socket, 400, hosts.empty() ? "the request names no Host" : "the request names more than one Host", what);
    const std::string host = lower(hosts.front());
    const std::string port = ":" + std::to_string(m_port);
    if (host != "127.0.0.1" + port && host != "[::1]" + port && host != "localhost" + port)
        return refuse(socket, 403,
                      "Host " + pad::quoteText(hosts.front()) + " is not this service's own address "
                          "(127.0.0.1" + port + ", [::1]" + port + " or localhost" + port + ")",
                      what);
    const std::vector<std::string> origins = request->all("origin");
    if (origins.size() > 1)
        return refuse(socket, 400, "the request names more than one Origin", what);
    const bool allowed = !origins.empty() && std::find(m_origins.begin(), m_origins.end(), origins.front()) != m_origins.end();

    if (request->path == "/pad") {
        if (request->method != "GET" || !request->hasToken("upgrade", "websocket") || !request->hasToken("connection", "upgrade"))
            return refuse(socket, 426, "/pad is the pad's WebSocket: it takes a WebSocket upgrade alone", what);
        // Qt's WebSocket server would close on such a request without a word.
        const std::vector<std::string> versions = request->all("sec-websocket-version");
        if (request->all("sec-websocket-key").size() != 1 || versions.size() != 1 || versions.front() != "13")
            return refuse(socket, 400, "the WebSocket upgrade names no Sec-WebSocket-Key, or a version other than 13", what);
        if (origins.empty() && !m_setup.allowNoOrigin)
            return refuse(socket, 403, "a request with no Origin (from no browser) is refused unless --allow-no-origin is given", what);
        if (!origins.empty() && !allowed)
            return refuse(socket, 403,
                          "origin " + pad::quoteText(origins.front())
                              + " may not use the pad: it is not on the allow-list (--allow-origin or the settings file adds it)",
                          what);
        switch (m_setup.peerUser(socket->localAddress(), socket->localPort(), socket->peerAddress(), socket->peerPort())) {
        case PeerUser::Same:
            break;
        case PeerUser::Other:
            return refuse(socket, 403, "the connection comes from another user's process", what);
        case PeerUser::Unknown: {
            const std::optional<std::string> key = queryValue(request->query, "key");
            if (!key)
                return refuse(socket, 403,
                              "the system cannot tell whose connection this is, and it shows no key "
                              "(the service's start page gives this user's browser the key)",
                              what);
            if (!sameKey(*key, m_setup.key))
                return refuse(socket, 403, "the key shown is not this service's", what);
            break;
        }
        }
        // Qt's WebSocket server reads the head again from the start, and the frames after it.
        socket->setReadBufferSize(0);
        socket->setProperty("padservice-handed", true);
        m_handed.push_back(socket);
        m_webSockets->handleConnection(socket);
        return;
    }

    if (request->method != "GET" && request->method != "HEAD" && request->method != "OPTIONS")
        return refuse(socket, 405, "the service serves its pages to GET and HEAD alone", what);
    const QString name = request->path == "/" ? QStringLiteral("console.html") : QString::fromStdString(request->path.substr(1));
    const auto page = m_pages.find(name);
    if (page == m_pages.end())
        return refuse(socket, 404, "no such page", what);

    // Read whole, so that the close that follows the answer is no reset of what the page sent.
    socket->read(qint64(headBytes));
    QByteArray headers = "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
                         "Vary: Origin\r\n";
    // The client is importable from an allowed origin's pages.
    if (allowed)
        headers += "Access-Control-Allow-Origin: " + QByteArray::fromStdString(origins.front()) + "\r\n";
    int status = 200;
    QByteArray body;
    if (request->method == "OPTIONS") {
        if (!allowed)
            return refuse(socket, 403, "only an allowed origin may load the service's pages from its own", what);
        status = 204;
        headers += "Access-Control-Allow-Methods: GET, HEAD\r\nAccess-Control-Max-Age: 600\r\n";
        if (request->hasToken("access-control-request-private-network", "true"))
            headers += "Access-Control-Allow-Private-Network: true\r\n";
    } else {
        const QByteArray type = contentType(name);
        headers += "Content-Type: " + type + "\r\n";
        if (type.startsWith("text/html")) {
            // 'self' covers ws: on the page's own address and port; Chromium ignores an IPv6
            // literal in a source list, so naming ws://[::1]:PORT would leave that page no pad.
            headers += "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
                       "img-src 'self' data: blob:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                       "frame-ancestors 'none'\r\n";
        }
        headers += "Content-Length: " + QByteArray::number(page->second.size()) + "\r\n";
        if (request->method == "GET")
            body = page->second;
    }
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + statusText(status) + "\r\n" + headers
                  + "Connection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void Server::refuse(QTcpSocket* socket, int status, const std::string& why, const std::string& what)
{
    log("refused " + endpoint(socket->peerAddress(), socket->peerPort()) + (what.empty() ? std::string() : " " + what) + ": " + why);
    socket->setReadBufferSize(0);
    socket->readAll();
    const QByteArray body = QByteArray::fromStdString(why) + "\n";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + statusText(status)
                  + "\r\nContent-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
                    "Cache-Control: no-store\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void Server::upgraded()
{
    while (QWebSocket* socket = m_webSockets->nextPendingConnection()) {
        // Its TCP socket is the WebSocket's now.
        QTcpSocket* tcp = nullptr;
        std::erase_if(m_handed, [socket, &tcp](const QPointer<QTcpSocket>& handed) {
            if (!handed)
                return true;
            if (handed->peerPort() != socket->peerPort() || handed->peerAddress() != socket->peerAddress())
                return false;
            tcp = handed;
            return true;
        });
        m_open.push_back(std::make_unique<Connection>(*this, socket, tcp));
    }
}

void Server::closed(Connection* connection)
{
    // Not from inside the socket's own signal.
    QTimer::singleShot(0, this, [this, connection] {
        std::erase_if(m_open, [connection](const std::unique_ptr<Connection>& open) { return open.get() == connection; });
    });
}

} // namespace padservice
