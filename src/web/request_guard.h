#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <chrono>
#include <vector>

class QTcpSocket;

namespace corvalind::web {

// What a request may bring, and how long it may take to come. The web pages post small forms, so anything larger
// is refused before the HTTP server reads it into memory; a request that trickles in holds a connection, so it
// comes whole in time or is cut off, with the server's figures.
struct RequestLimits
{
    qint64 maxHeaderBytes = 16 * 1024; // request line and headers together
    qint64 maxBodyBytes = 64 * 1024;
    // A head whole within headerTimeout of its first byte; a body at minBodyRate from the head's end, each byte
    // buying 1/minBodyRate seconds but never more than bodyTimeout ahead. Late: 408 and closed.
    std::chrono::milliseconds headerTimeout{10'000};
    std::chrono::milliseconds bodyTimeout{10'000};
    qint64 minBodyRate = 2048; // bytes per second
    // A connection with no request on its way and none being answered is closed after this.
    std::chrono::milliseconds idleTimeout{30'000};
    // Open connections in all and of one client address (an IPv6 client's /64). A client at its share makes room
    // by its own idlest connection or is refused; 0 leaves a client unbounded (behind a proxy, where every
    // connection is the proxy's and the proxy bounds its clients).
    int maxConnections = 1024;
    int maxConnectionsPerAddress = 32;
};

class ConnectionGuard;

// Hands connections to the HTTP server, watching each one's bytes first: a head without its end within
// maxHeaderBytes is answered 431, a declared body above maxBodyBytes (or one of unknown length) 413, a request
// that misses its deadline 408, and the connection is closed at once. It looks at the bytes as they arrive, before
// the HTTP server takes them; the program tells it when a request is answered (answered), which starts the idle
// time.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit GuardedTcpServer(RequestLimits limits, QObject *parent = nullptr)
        : QTcpServer(parent)
        , m_limits(limits)
    { }

    // The program has written the answer to a request of this connection.
    static void answered(QTcpSocket *socket);
    int connectionCount() const { return int(m_guards.size()); }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // Whether a connection of the client may open, closing the client's idlest one when it holds its share.
    bool admits(const QHostAddress &client);
    void forget(ConnectionGuard *guard);

    RequestLimits m_limits;
    std::vector<ConnectionGuard *> m_guards;
};

} // namespace corvalind::web
