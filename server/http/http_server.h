#pragma once

#include "server/http/http_types.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

namespace corvalind::server {

// Bounds on everything a client can make the server hold: no input is read or kept beyond these.
struct HttpLimits
{
    int maxConnections = 128; // open HTTP connections; an idle one gives way to a new client
    // Open connections of one client address (an IPv6 client's /64): a client that holds connections open cannot
    // take the slots of all others.
    int maxConnectionsPerAddress = 32;
    std::chrono::milliseconds idleTimeout{30'000}; // an idle connection, or a request that stalls, is closed
    // A request arrives whole in time or is answered 408 and closed: its head within headerTimeout of its first
    // byte, its body within bodyTimeout of the head plus a second for every minBodyRate bytes that arrived.
    std::chrono::milliseconds headerTimeout{10'000};
    std::chrono::milliseconds bodyTimeout{10'000};
    qint64 minBodyRate = 2048; // bytes per second
    qsizetype maxRequestLine = 64 * 1024; // 100 queries of a list fit
    qsizetype maxHeaderBytes = 64 * 1024; // all header lines together
    int maxHeaderCount = 100;
    qint64 maxBodyBytes = 32 * 1024 * 1024; // above every route's own limit, which answers in its words
    qint64 maxBufferedBodyBytes = 256 * 1024 * 1024; // bodies of all connections together
};

// HTTP/1.1 on plain TCP sockets: request line and headers read within the limits, bodies by Content-Length,
// each request whole by its deadlines, keep-alive unless the client asks to close or speaks HTTP/1.0, one
// request at a time per connection, each answer written in one piece on a low-delay socket. Requests go to one
// dispatcher, which may answer later. A WebSocket upgrade is offered to the upgrade handler before anything of it is
// read.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Dispatcher = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
    // Who takes a socket asking for a WebSocket over, with its handshake still unread. A request it does not
    // accept goes to the dispatcher like any other.
    struct UpgradeHandler
    {
        std::function<bool(const HttpRequest &)> accepts;
        std::function<void(QTcpSocket *)> takeOver;
    };

    explicit HttpServer(Dispatcher dispatcher, HttpLimits limits = {}, QObject *parent = nullptr);
    ~HttpServer() override;

    void setUpgradeHandler(UpgradeHandler handler) { m_upgrade = std::move(handler); }
    // Returns the port (a free one for port 0); 0 when the address cannot be bound.
    quint16 listen(const QHostAddress &address, quint16 port);
    void close();
    qsizetype connectionCount() const { return qsizetype(m_connections.size()); }
    const HttpLimits &limits() const { return m_limits; }

private:
    class Connection;
    friend class Connection;

    void acceptPending();
    void acceptFailed();
    bool admits(const QHostAddress &client);
    // Closes the longest idle connection, of the given client or of any (null).
    bool makeRoom(const QHostAddress *client = nullptr);
    void remove(Connection *connection);
    bool reserveBody(qint64 bytes);
    void releaseBody(qint64 bytes) { m_bufferedBodyBytes -= bytes; }

    Dispatcher m_dispatcher;
    UpgradeHandler m_upgrade;
    HttpLimits m_limits;
    QTcpServer m_listener;
    std::vector<Connection *> m_connections; // children of this object
    qint64 m_bufferedBodyBytes = 0;
};

} // namespace corvalind::server
