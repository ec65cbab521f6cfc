/*
 * Accepts loopback connections, pairs each client socket with an upstream socket of its own, and
 * cuts the incoming bytes into whole requests that pass a gate one at a time. Bytes go from
 * readFromClient through takeRequest into a queue, and forwardNext hands the front of that queue
 * to the gate along with the callback that sends it on. Answers flow back as they arrive, unless
 * the request was picked to lose its answer. The signal handlers and gate callbacks hold only weak
 * references, so one that runs after a connection has gone finds nothing to do.
 */
#include "forwarding_proxy.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

namespace corvalind::testing {

QByteArray ProxiedRequest::header(QByteArrayView name) const
{
    // The names are compared without regard to case, so "content-length" finds "Content-Length".
    // An empty result can also be a header with an empty value; hasHeader tells the two apart.
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool ProxiedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &entry : headers) {
        if (QByteArrayView(entry.first).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The state of one client and its upstream partner. m_connections owns it, while the sockets are
// children of the proxy and are released with deleteLater.
struct ForwardingProxy::Connection
{
    struct Pending
    {
        ProxiedRequest request;
        QByteArray bytes;
    };
    QTcpSocket *client = nullptr;
    QTcpSocket *upstream = nullptr;
    QByteArray incoming; // from the client, not yet a whole request
    std::deque<Pending> waiting; // whole requests behind the one at the gate
    bool atGate = false;
    bool upgraded = false; // after a protocol switch the bytes pass as they come
    bool upgradeAsked = false;
    bool losingAnswer = false; // the request on its way is one whose answer is dropped
    QByteArray toUpstream; // written once the upstream connection stands

    // Bytes given before the upstream connection stands are collected in order, and the connected
    // handler writes them in one go.
    void sendUpstream(const QByteArray &bytes)
    {
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(bytes);
        else
            toUpstream += bytes;
    }
};

namespace {

// One whole request at the front of `buffer`, taken out of it; nothing while it is incomplete.
std::optional<std::pair<ProxiedRequest, QByteArray>> takeRequest(QByteArray &buffer)
{
    // The buffer stays untouched until a request is complete, so the caller can append more bytes
    // and simply try again.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Splitting at the line feed leaves a carriage return at the end of a line; the trimming below
    // removes it.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    ProxiedRequest request;
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({key, value});
        if (key.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // With the blank line found at 40 and a Content-Length of 5, the request takes 40 + 4 + 5 = 49
    // bytes. Without that header the body is empty. Bytes past the total stay in the buffer for
    // the next request.
    const qsizetype total = headEnd + 4 + length;
    if (buffer.size() < total)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    QByteArray bytes = buffer.left(total);
    buffer.remove(0, total);
    return std::pair{std::move(request), std::move(bytes)};
}

} // namespace

ForwardingProxy::ForwardingProxy(quint16 upstreamPort, QObject *parent)
    : QObject(parent)
    , m_upstreamPort(upstreamPort)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &ForwardingProxy::accept);
    // No port is given, so the system picks a free one, which endpoint() then reports.
    m_listener.listen(QHostAddress::LocalHost);
}

ForwardingProxy::~ForwardingProxy()
{
    m_listener.close();
    // The sockets are children of this object; their last signals find no connection any more.
    m_connections.clear();
}

QString ForwardingProxy::endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_listener.serverPort());
}

void ForwardingProxy::delayEveryRequest(int delayMs)
{
    // This replaces a gate set earlier. The delay starts when a request reaches the gate, so with
    // 700 ms two requests arriving together on one connection leave after about 700 and 1400 ms.
    setGate([delayMs](const ProxiedRequest &, Release release) { QTimer::singleShot(delayMs, std::move(release)); });
}

void ForwardingProxy::accept()
{
    while (QTcpSocket *client = m_listener.nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->client = client;
        client->setParent(this);
        connection->upstream = new QTcpSocket(this);
        m_connections.push_back(connection);
        const std::weak_ptr<Connection> weak = connection;

        connect(connection->upstream, &QTcpSocket::connected, this, [weak] {
            if (auto alive = weak.lock()) {
                alive->upstream->write(alive->toUpstream);
                alive->toUpstream.clear();
            }
        });
        connect(connection->upstream, &QTcpSocket::readyRead, this, [weak] {
            auto alive = weak.lock();
            if (!alive)
                return;
            const QByteArray answer = alive->upstream->readAll();
            if (alive->losingAnswer)
                alive->client->abort();
            else
                alive->client->write(answer);
        });
        connect(client, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto alive = weak.lock())
                readFromClient(*alive);
        });
        // Either side's disconnect ends both. The local shared pointer keeps the state alive until
        // the end, even after it is erased from the list.
        const auto close = [this, weak] {
            const std::shared_ptr<Connection> alive = weak.lock();
            if (!alive)
                return;
            // Passes on the last bytes of an answer that are still unread when the server closes.
            if (alive->upstream->bytesAvailable() > 0)
                alive->client->write(alive->upstream->readAll());
            alive->client->disconnectFromHost();
            alive->upstream->disconnectFromHost();
            alive->client->deleteLater();
            alive->upstream->deleteLater();
            std::erase(m_connections, alive);
        };
        connect(client, &QTcpSocket::disconnected, this, close);
        connect(connection->upstream, &QTcpSocket::disconnected, this, close);
        connection->upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
    }
}

void ForwardingProxy::readFromClient(Connection &connection)
{
    connection.incoming += connection.client->readAll();
    if (connection.upgraded) {
        connection.sendUpstream(connection.incoming);
        connection.incoming.clear();
        return;
    }
    // After a request that asks to switch protocols, the bytes that follow belong to the new protocol.
    while (!connection.upgradeAsked) {
        std::optional<std::pair<ProxiedRequest, QByteArray>> next = takeRequest(connection.incoming);
        if (!next)
            break;
        connection.upgradeAsked = next->first.hasHeader("Upgrade");
        // Recorded on arrival, before the gate, so requests() also lists those still held. The
        // copy has to be made before the request is moved into the queue.
        m_requests.push_back(next->first);
        connection.waiting.push_back({std::move(next->first), std::move(next->second)});
    }
    forwardNext(connection);
}

void ForwardingProxy::forwardNext(Connection &connection)
{
    // One request at the gate blocks those behind it, which keeps their order; its release calls
    // this method again for the next.
    if (connection.atGate || connection.waiting.empty())
        return;
    Connection::Pending pending = std::move(connection.waiting.front());
    connection.waiting.pop_front();
    // Set before the gate is called, because the gate may release at once and the release does
    // nothing without it.
    connection.atGate = true;
    // The release may run long after this call, so it needs a weak reference, found here through
    // the owning list.
    std::weak_ptr<Connection> weak;
    for (const std::shared_ptr<Connection> &known : m_connections) {
        if (known.get() == &connection)
            weak = known;
    }
    const bool upgrade = pending.request.hasHeader("Upgrade");
    const bool lose = m_lose && m_lose(pending.request);
    Release release = [this, weak, bytes = pending.bytes, upgrade, lose] {
        // Checked before anything else is touched: a delayed release can fire when the connection,
        // or the whole proxy, is gone.
        const std::shared_ptr<Connection> alive = weak.lock();
        if (!alive || !alive->atGate)
            return;
        alive->atGate = false;
        alive->losingAnswer = lose;
        alive->sendUpstream(bytes);
        if (upgrade) {
            alive->upgraded = true;
            // Bytes that came in while the upgrade request was held follow directly after it,
            // ahead of later ones.
            alive->sendUpstream(alive->incoming);
            alive->incoming.clear();
            return;
        }
        forwardNext(*alive);
    };
    // The gate gets a reference to a local request, so a gate that needs it after returning must
    // copy it.
    if (m_gate)
        m_gate(pending.request, std::move(release));
    else
        release();
}

} // namespace corvalind::testing
