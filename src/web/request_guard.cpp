#include "web/request_guard.h"

#include "core/net/client_address.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace corvalind::web {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Follows the requests of one connection through the bytes that arrive: the head of each, then its body, with
// the moment each must be whole.
class RequestWatch
{
public:
    explicit RequestWatch(const RequestLimits &limits)
        : m_limits(limits)
    { }

    // The status to refuse with, or 0 while the bytes keep within the limits.
    int take(QByteArrayView bytes, SteadyClock::time_point now)
    {
        while (!bytes.isEmpty()) {
            if (m_bodyLeft > 0) {
                const qint64 step = std::min<qint64>(m_bodyLeft, bytes.size());
                m_bodyLeft -= step;
                bytes = bytes.sliced(step);
                creditBody(step, now);
                if (m_bodyLeft == 0)
                    ++m_arrived;
                continue;
            }
            if (!m_headStart)
                m_headStart = now;
            const qsizetype end = headEnd(bytes);
            if (end < 0) {
                m_head.append(bytes);
                return qint64(m_head.size()) > m_limits.maxHeaderBytes ? 431 : 0;
            }
            m_head.append(bytes.first(end));
            bytes = bytes.sliced(end);
            if (qint64(m_head.size()) > m_limits.maxHeaderBytes)
                return 431;
            if (const int refusal = readHead())
                return refusal;
            m_head.clear();
            m_headStart.reset();
            if (m_bodyLeft == 0)
                ++m_arrived;
            else
                m_bodyDue = now + m_limits.bodyTimeout;
        }
        return 0;
    }

    // The requests that came whole since the last call.
    int takeArrived() { return std::exchange(m_arrived, 0); }
    // When the request on its way must be whole; none while none is on its way.
    std::optional<SteadyClock::time_point> due() const
    {
        if (m_bodyLeft > 0)
            return m_bodyDue;
        if (m_headStart)
            return *m_headStart + m_limits.headerTimeout;
        return std::nullopt;
    }

private:
    // What has come buys time at the minimum rate, but never more than the body's timeout from now: what came
    // long ago is no excuse for a stall or a trickle now.
    void creditBody(qint64 bytes, SteadyClock::time_point now)
    {
        const auto bought = std::chrono::microseconds(bytes * 1'000'000 / std::max<qint64>(1, m_limits.minBodyRate));
        m_bodyDue = std::min(m_bodyDue + bought, now + m_limits.bodyTimeout);
    }

    // The length of the part of `bytes` up to and including the head's blank line; -1 while it has not come.
    qsizetype headEnd(QByteArrayView bytes) const
    {
        const QByteArray joined = m_head.right(3) + bytes.toByteArray();
        const qsizetype at = joined.indexOf("\r\n\r\n");
        return at < 0 ? -1 : at + 4 - std::min<qsizetype>(3, m_head.size());
    }

    int readHead()
    {
        for (const QByteArray &line : m_head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding")
                return 413;
            if (name == "content-length") {
                bool number = false;
                m_bodyLeft = value.toLongLong(&number);
                if (!number || m_bodyLeft < 0 || m_bodyLeft > m_limits.maxBodyBytes)
                    return 413;
            }
        }
        return 0;
    }

    const RequestLimits &m_limits;
    QByteArray m_head;
    std::optional<SteadyClock::time_point> m_headStart;
    qint64 m_bodyLeft = 0;
    SteadyClock::time_point m_bodyDue;
    int m_arrived = 0;
};

constexpr int kDrainMs = 2000;

QByteArray reasonOf(int status)
{
    switch (status) {
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Payload Too Large";
    }
}

// Answers and closes. What the client still sends is read and dropped for a moment, so its system does not
// throw the answer away on a reset before the client has read it.
void refuse(QTcpSocket *socket, int status)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->flush();
    socket->disconnectFromHost();
    QTimer::singleShot(kDrainMs, socket, [socket] { socket->abort(); });
}

} // namespace

// One connection's watch: its requests' sizes and deadlines, and its idle time while nothing is on its way or
// being answered. A child of its socket, so it goes with it.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket *socket, const RequestLimits &limits, QHostAddress client)
        : QObject(socket)
        , m_socket(socket)
        , m_limits(limits)
        , m_client(std::move(client))
        , m_watch(m_limits)
    {
        setObjectName(QStringLiteral("corvalind-connection-guard"));
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { timedOut(); });
        // Connected before the HTTP server's own reader, so it sees each arrival first.
        connect(socket, &QTcpSocket::readyRead, this, [this] { arrived(); });
        m_lastActivity = SteadyClock::now();
        rearm();
    }

    const QHostAddress &client() const { return m_client; }
    // Nothing on its way and nothing being answered: the first to make room.
    bool idle() const { return !m_refused && m_unanswered == 0 && !m_watch.due(); }
    SteadyClock::time_point lastActivity() const { return m_lastActivity; }

    void answered()
    {
        m_unanswered = std::max(0, m_unanswered - 1);
        m_lastActivity = SteadyClock::now();
        rearm();
    }

    void close()
    {
        m_refused = true;
        m_timer.stop();
        m_socket->abort();
    }

private:
    void arrived()
    {
        if (m_refused) {
            m_socket->readAll();
            return;
        }
        m_lastActivity = SteadyClock::now();
        const QByteArray bytes = m_socket->peek(m_socket->bytesAvailable());
        if (const int refusal = m_watch.take(bytes, m_lastActivity))
            return refuseWith(refusal);
        m_unanswered += m_watch.takeArrived();
        rearm();
    }

    void refuseWith(int status)
    {
        m_refused = true;
        m_timer.stop();
        m_socket->readAll();
        refuse(m_socket, status);
    }

    // The next moment the connection must have moved on: its request's deadline, or the end of its idle time.
    std::optional<SteadyClock::time_point> deadline() const
    {
        if (const std::optional<SteadyClock::time_point> due = m_watch.due())
            return due;
        if (m_unanswered > 0)
            return std::nullopt; // the program's answer is awaited, not the client
        return m_lastActivity + m_limits.idleTimeout;
    }

    void rearm()
    {
        const std::optional<SteadyClock::time_point> due = deadline();
        if (!due) {
            m_timer.stop();
            return;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - SteadyClock::now());
        m_timer.start(std::max(std::chrono::milliseconds(0), left));
    }

    void timedOut()
    {
        const std::optional<SteadyClock::time_point> due = deadline();
        if (!due || SteadyClock::now() < *due)
            return rearm();
        if (!m_watch.due()) // idle: nothing to answer
            return close();
        // A request cut off while an earlier one is still being answered would interleave with that answer.
        if (m_unanswered > 0)
            return close();
        refuseWith(408);
    }

    QTcpSocket *m_socket;
    RequestLimits m_limits; // its own copy: the connection may outlive the listener
    QHostAddress m_client;
    RequestWatch m_watch;
    QTimer m_timer;
    SteadyClock::time_point m_lastActivity;
    int m_unanswered = 0;
    bool m_refused = false;
};

void GuardedTcpServer::answered(QTcpSocket *socket)
{
    if (!socket)
        return;
    if (auto *guard = socket->findChild<ConnectionGuard *>(QStringLiteral("corvalind-connection-guard"),
                                                           Qt::FindDirectChildrenOnly))
        guard->answered();
}

bool GuardedTcpServer::admits(const QHostAddress &client)
{
    const auto ofClient = [&](const ConnectionGuard *guard) { return guard->client() == client; };
    const bool clientFull = m_limits.maxConnectionsPerAddress > 0 &&
        std::count_if(m_guards.begin(), m_guards.end(), ofClient) >= m_limits.maxConnectionsPerAddress;
    const bool allFull = int(m_guards.size()) >= m_limits.maxConnections;
    if (!clientFull && !allFull)
        return true;
    // Room is made from the client's own connections when it holds its share, else from anybody's idle one.
    ConnectionGuard *idlest = nullptr;
    for (ConnectionGuard *guard : m_guards)
        if (guard->idle() && (!clientFull || ofClient(guard)) &&
            (!idlest || guard->lastActivity() < idlest->lastActivity()))
            idlest = guard;
    if (!idlest)
        return false;
    idlest->close();
    return true;
}

void GuardedTcpServer::forget(ConnectionGuard *guard) { std::erase(m_guards, guard); }

void GuardedTcpServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    const QHostAddress client = clientAddressOf(socket->peerAddress());
    if (!admits(client)) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        refuse(socket, 503);
        return;
    }
    auto *guard = new ConnectionGuard(socket, m_limits, client);
    m_guards.push_back(guard);
    connect(guard, &QObject::destroyed, this, [this, guard] { forget(guard); });
    addPendingConnection(socket);
}

} // namespace corvalind::web
