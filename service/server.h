#pragma once

// The service on loopback: one port for the service's own pages over HTTP and the pad's
// WebSocket at /pad (docs/pad-service.md). Each connection's request head is read with peek(),
// nothing consumed, and checked (its size and time, the Host, for /pad the Origin and the peer's
// user or key); then a page is served, the request refused with its one-line reason, or the
// socket handed to Qt's WebSocket server for the handshake. On each WebSocket the server holds
// the bounds of size, rate and time, and hands the messages to the page's link to the pad.
// Everything runs on the thread the server was made on.

#include "service/padsession.h"
#include "service/peeruser.h"
#include "service/protocol.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;

namespace padservice {

// A page's link to the pad, as the broker's PageSession is one: what the page sends goes in, and
// the link answers through the Page callbacks it was opened with.
class PageLink {
public:
    virtual ~PageLink() = default;
    virtual void text(std::string_view message) = 0;
    virtual void binary(std::string_view message) = 0;
    virtual void gone() = 0;
    virtual bool greeted() const = 0;
};
using PageOpener = std::function<std::unique_ptr<PageLink>(PadBroker::Page page)>;

// The broker's sessions as the server's links.
PageOpener brokerPages(PadBroker& broker);

struct ServerSetup {
    std::uint16_t port = 47290;   // 0: a free one, which port() then names
    Limits limits;
    std::vector<std::string> allowedOrigins;   // besides the service's own, as browserOrigin gives them
    bool allowNoOrigin = false;
    std::string key;   // what ?key= must show where the peer's user cannot be told
    // The service's own pages: the files in this folder (a resource folder) at /NAME, index.html's
    // place taken by console.html at /.
    QString pages = QStringLiteral(":/web");
    // Whose the peer is (peeruser.h; tests give their own).
    std::function<PeerUser(const QHostAddress& local, quint16 localPort, const QHostAddress& peer, quint16 peerPort)>
        peerUser = padservice::peerUser;
    // One line for each refusal and each connection the service closes (standard error).
    std::function<void(const std::string& line)> log;
};

class Server : public QObject {
    Q_OBJECT

public:
    Server(ServerSetup setup, PageOpener opener, QObject* parent = nullptr);
    ~Server() override;

    // Binds 127.0.0.1 and ::1 (where the system has it) at the port. Throws std::runtime_error,
    // naming the address and why, where it cannot.
    void listen();
    std::uint16_t port() const { return m_port; }
    // Every origin allowed, the service's own first.
    const std::vector<std::string>& origins() const { return m_origins; }
    // Connections open now, handshakes included.
    int connections() const { return m_connections; }
    // What every page was sent is handed to the system now.
    void flush();

private:
    class Pending;
    class Connection;

    void accept(QTcpServer& listener);
    void headRead(QTcpSocket* socket, const QByteArray& head, std::size_t headBytes);
    void upgraded();
    void closed(Connection* connection);
    void refuse(QTcpSocket* socket, int status, const std::string& why, const std::string& what);
    void log(const std::string& line) const;

    ServerSetup m_setup;
    PageOpener m_opener;
    std::uint16_t m_port = 0;
    std::vector<std::string> m_origins;
    std::vector<QTcpServer*> m_listeners;
    QWebSocketServer* m_webSockets;
    std::map<QString, QByteArray> m_pages;
    int m_connections = 0;
    std::vector<QPointer<QTcpSocket>> m_handed;   // with Qt's WebSocket server for their handshake
    std::vector<std::unique_ptr<Connection>> m_open;
};

} // namespace padservice
