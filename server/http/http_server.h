#pragma once

#include "server/http/http_types.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class QTcpSocket;

namespace corvalind::server {

// Bounds on everything a client can make the server hold: no input is read or kept beyond these.
struct HttpLimits
{
    // Open HTTP connections. A waiting one costs a descriptor and a little memory, so many are held; beyond this
    // the one that sent the least of its request for the longest gives way, never one that is being answered.
    int maxConnections = 4096;
    // A request on its way gives way to a newcomer only once it lags this far behind one sent at minBodyRate.
    std::chrono::milliseconds shedGrace{1000};
    // Open connections of one client address (an IPv6 client's /64): a client that holds connections open cannot
    // take the slots of all others. One beyond it is answered 503 and closed before anything of it is read. Of the
    // connections whose answer is out and whose client is awaited, one address keeps as many, all maxConnections.
    int maxConnectionsPerAddress = 32;
    std::chrono::milliseconds idleTimeout{30'000}; // an idle connection, or a request that stalls, is closed
    // A request arrives in time or is answered 408 and closed: its head whole within headerTimeout of its first
    // byte; its body at minBodyRate from its end. Each body byte buys 1/minBodyRate seconds, but never more than
    // bodyTimeout is banked ahead: a body that stalls for bodyTimeout, or trickles below the rate, is cut off
    // however much of it came before.
    std::chrono::milliseconds headerTimeout{10'000};
    std::chrono::milliseconds bodyTimeout{10'000};
    qint64 minBodyRate = 2048; // bytes per second
    qsizetype maxRequestLine = 64 * 1024; // 100 queries of a list fit
    qsizetype maxHeaderBytes = 64 * 1024; // all header lines together
    int maxHeaderCount = 100;
    qint64 maxBodyBytes = 32 * 1024 * 1024; // above every route's own limit, which answers in its words
    // Body bytes held in memory, counted as they arrive (an announced length holds nothing): of all connections,
    // of guests together, of sign-ins together and of one client address's guests and sign-ins. What guests and
    // sign-ins may not take stays for signed-in callers; sign-ins have a share guests cannot take.
    qint64 maxBufferedBodyBytes = 256 * 1024 * 1024;
    qint64 maxGuestBufferedBytes = 192 * 1024 * 1024;
    qint64 maxSignInBufferedBytes = 16 * 1024 * 1024;
    qint64 maxBufferedBytesPerAddress = 64 * 1024 * 1024;
    qint64 maxSignInBodyBytes = 16 * 1024; // a larger sign-in body is a guest's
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
    // Who sends a request, judged from its head: whose share of the body budget it draws on. It may leave whom it
    // found in the request for its handler.
    using StandingRule = std::function<CallerStanding(HttpRequest &)>;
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
    // Without one every request is a guest's.
    void setStandingRule(StandingRule rule) { m_standingOf = std::move(rule); }
    // Returns the port (a free one for port 0); 0 when the address cannot be bound.
    quint16 listen(const QHostAddress &address, quint16 port);
    void close();
    qsizetype connectionCount() const { return qsizetype(m_connections.size()); }
    const HttpLimits &limits() const { return m_limits; }
    qint64 bufferedBodyBytes() const { return m_heldBodies.total; }

private:
    class Connection;
    class Listener;
    friend class Connection;

    // The connections of one client address, which its shares are counted on and chosen among. An address leaves
    // the table with its last connection, so it holds only addresses with a connection.
    struct AddressShare
    {
        std::vector<Connection *> open;
        std::vector<Connection *> closing; // the oldest first
    };

    // Body bytes held: in all, by standing, and of guests and sign-ins by client address. An address leaves the
    // table with its last byte, so it holds only addresses with a body on its way.
    struct HeldBodies
    {
        qint64 total = 0;
        std::array<qint64, 3> byStanding{};
        QHash<QHostAddress, qint64> byAddress;
    };

    // A connection the kernel handed over, still a bare descriptor.
    void takeIn(qintptr descriptor);
    void acceptFailed();
    bool admits(const QHostAddress &client);
    // Closes the spare one of a client's open connections that has been idle longest.
    bool makeRoom(const std::vector<Connection *> &open);
    // Closes the connection that sent the least of its request for the longest; none while all are answered or
    // within their grace.
    bool shed();
    qsizetype openCount() const { return qsizetype(m_connections.size() - m_closing.size()); }
    // Its answer is out and only its client's end is awaited.
    void startClosing(Connection *connection);
    void remove(Connection *connection);
    CallerStanding standingOf(HttpRequest &request, qint64 bodyLength) const;
    bool reserveBody(CallerStanding standing, const QHostAddress &client, qint64 bytes);
    void releaseBody(CallerStanding standing, const QHostAddress &client, qint64 bytes);

    Dispatcher m_dispatcher;
    UpgradeHandler m_upgrade;
    StandingRule m_standingOf;
    HttpLimits m_limits;
    std::unique_ptr<Listener> m_listener;
    std::vector<Connection *> m_connections; // children of this object
    QHash<QHostAddress, AddressShare> m_addresses;
    std::list<Connection *> m_closing; // the oldest first
    HeldBodies m_heldBodies;
};

} // namespace corvalind::server
