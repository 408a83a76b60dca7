// padservice-echo: the floor under the pad service's crossing benchmark. A WebSocket server on
// 127.0.0.1 that sends every message back as it came, text as text and binary as binary, and
// nothing else: the same Qt WebSockets stack and the same one-threaded event loop as
// pickup-padservice, without the protocol, the checks or the pad.
//
//   padservice-echo [--port N]      (N 0, the default, lets the system pick a free port)
//
// Prints "padservice-echo: listening on ws://127.0.0.1:PORT/" once it listens, then serves until
// it is stopped or its standard input closes (so it never outlives the benchmark that ran it).

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

int usage()
{
    std::fputs("usage: padservice-echo [--port N]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    quint16 port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            bool ok = false;
            const uint value = QString::fromLocal8Bit(argv[++i]).toUInt(&ok);
            if (!ok || value > 65535)
                return usage();
            port = quint16(value);
        } else {
            return usage();
        }
    }

    QWebSocketServer server(QStringLiteral("padservice-echo"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "padservice-echo: cannot listen on 127.0.0.1:%u: %s\n", unsigned(port),
                     server.errorString().toLocal8Bit().constData());
        return 1;
    }

    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server] {
        while (QWebSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [socket](const QString& message) { socket->sendTextMessage(message); });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [socket](const QByteArray& message) { socket->sendBinaryMessage(message); });
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        }
    });

    // The benchmark holds our standard input: when it goes, so do we.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });

    std::printf("padservice-echo: listening on ws://127.0.0.1:%u/\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
