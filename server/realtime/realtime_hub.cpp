/*
 * Accepts WebSocket connections, keeps each one's channels and caller, and sends them the changes
 * they may read. A change becomes a finished frame in publish or publishToUser, waits in enqueue
 * while a transaction is open, gathers in m_pending through queue, and goes out in flush on a
 * later turn of the event loop. Connections enter through accept and leave one at a time through
 * release, which keeps the list and the count per address in step. One timer, re-armed for the
 * longest-connected guest, ends guests that do not sign in. Since removing a connection changes
 * the list, loops over it collect pointers first and remove afterwards.
 */
#include "server/realtime/realtime_hub.h"

#include "core/net/client_address.h"
#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/http/json_input.h"
#include "server/realtime/event_names.h"
#include "server/schema/project_schema.h"

#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <map>
#include <optional>

namespace corvalind::server {

namespace {

constexpr quint64 kMaxMessageSize = 64 * 1024;

QString frame(const char *type, const Json &data) { return dumpJsonString(Json{{"type", type}, {"data", data}}); }

// frame("event", data) for data with the document as its last key "payload", without copying the document into
// a tree of its own (a write with realtime connections open would copy every document twice).
QString eventFrame(const Json &data, const ChangeEvent &event)
{
    // The text is joined by hand: {"a":1} loses its last brace, gets ,"payload":... and the final
    // two braces close data and the frame. This needs data to be an object with at least one key,
    // or the comma would follow an opening brace, and event.text() to be JSON already, since it
    // goes in unescaped.
    QByteArray text = QByteArrayLiteral(R"({"type":"event","data":)");
    text += dumpJson(data);
    text.chop(1); // the closing brace of data
    text += QByteArrayLiteral(R"(,"payload":)");
    text += event.text();
    text += QByteArrayLiteral("}}");
    return QString::fromUtf8(text);
}

QString errorFrame(int code, const char *message) { return frame("error", Json{{"code", code}, {"message", message}}); }

// Made by a cast because Qt's enum has no name for 1013.
constexpr auto kTryAgainLater = QWebSocketProtocol::CloseCode(1013);
constexpr const char *kTooMany = "Too many connections";

// The protocol's error frame, then the close with the same code.
void closeWithError(QWebSocket &socket, QWebSocketProtocol::CloseCode code, const char *message)
{
    // The error frame has to go first, because nothing can be sent once the close has begun.
    // Deletion is left to the event loop, so the socket stays valid while the callers return.
    socket.sendTextMessage(errorFrame(int(code), message));
    socket.close(code, QString::fromLatin1(message));
    socket.deleteLater();
}

QString actionName(ChangeEvent::Kind kind)
{
    switch (kind) {
    case ChangeEvent::Kind::Create:
        return QStringLiteral("create");
    case ChangeEvent::Kind::Update:
        return QStringLiteral("update");
    case ChangeEvent::Kind::Delete:
        return QStringLiteral("delete");
    }
    return {};
}

// The handshake as a request, so the REST rules for session carriers apply unchanged.
HttpRequest handshakeRequest(const QWebSocket &socket)
{
    HttpRequest request;
    request.path = socket.requestUrl().path();
    // Taken fully encoded, so an "&" inside a value is still %26 here and does not look like a
    // separator.
    request.query = parseQueryString(socket.requestUrl().query(QUrl::FullyEncoded).toLatin1());
    const QNetworkRequest &handshake = socket.request();
    for (const QByteArray &name : handshake.rawHeaderList())
        request.headers.emplace_back(name, handshake.rawHeader(name));
    return request;
}

} // namespace

// One open socket as the hub sees it. A non-empty credential beside a guest caller means that the
// session was valid once and has ended; flush and receive drop the connection on that sign.
struct RealtimeHub::Connection
{
    using Time = std::chrono::steady_clock::time_point;

    QWebSocket *socket = nullptr; // owned by the hub (QObject parent); deleted later when dropped
    QSet<QString> channels;
    QString credential; // "" for a guest
    Caller caller; // as of `generation` of the account service's callers
    quint64 generation = 0;
    QHostAddress client; // counted in m_openPerAddress
    Time connectedAt;
    Time lastHeard; // its last message, or its connect

    // Asks for the credential, not the caller: a socket whose session has ended is no guest here,
    // so neither makeRoom nor the guest timeout picks it.
    bool isGuest() const { return credential.isEmpty(); }
};

// The socket's caller, worked out again only when sessions, users or memberships changed since, or its
// session ran out: a write does not cost a look-up per subscriber.
const Caller &RealtimeHub::callerOf(Connection &connection) const
{
    // Read before authenticate: if something changes during the look-up, the stored number is
    // already old and the next call looks again.
    const quint64 generation = m_accounts.callerGeneration();
    // Running out of time changes no generation, so it is tested on its own. Once the new look-up
    // gives a guest, this is false and the look-up is not repeated for each event.
    const bool expired = !connection.caller.isGuest() &&
        connection.caller.sessionExpireMs <= Clock::nowUtc().toMSecsSinceEpoch();
    if (connection.generation != generation || expired) {
        connection.caller = m_accounts.authenticate(connection.credential);
        connection.generation = generation;
    }
    return connection.caller;
}

RealtimeHub::RealtimeHub(QString projectId, AccountService &accounts, DocumentStorage &store, ChangeHub &changes,
                         UserEventHub &userEvents, CredentialReader credentialOf, QObject *parent)
    : QObject(parent)
    , m_projectId(std::move(projectId))
    , m_accounts(accounts)
    , m_store(store)
    , m_credentialOf(std::move(credentialOf))
{
    // Changes of this server may still be inside a transaction, so they go in as not committed and
    // enqueue decides whether they wait.
    changes.subscribe([this](const ChangeEvent &event) { publish(event, false); });
    // Committed on another server: no transaction of this server's store decides over it.
    changes.subscribe([this](const ChangeEvent &event) { publish(event, true); }, ChangeHub::Origin::OtherServers);
    userEvents.subscribe([this](const UserEvent &event) { publishToUser(event); });
    m_guestCheck.setSingleShot(true);
    connect(&m_guestCheck, &QTimer::timeout, this, &RealtimeHub::endLateGuests);
}

// The sockets are children of the hub and are deleted only in the QObject destructor, after the
// members are gone. Closing here cuts their signals while m_connections still exists.
RealtimeHub::~RealtimeHub() { closeAll(); }

bool RealtimeHub::isUpgrade(const HttpRequest &request)
{
    // A missing Upgrade header counts as empty and so does not match; the header's value is
    // compared without regard to case, the path exactly.
    return request.path == u"/v1/realtime" &&
        request.header("Upgrade").value_or(QByteArray()).compare("websocket", Qt::CaseInsensitive) == 0;
}

void RealtimeHub::attach(QWebSocketServer &server)
{
    connect(&server, &QWebSocketServer::newConnection, this, [this, &server] {
        while (server.hasPendingConnections())
            accept(std::unique_ptr<QWebSocket>(server.nextPendingConnection()));
    });
}

void RealtimeHub::closeAll()
{
    for (auto &connection : m_connections) {
        // Cut off before abort, whose disconnected signal would otherwise call drop and erase from
        // m_connections during this loop.
        connection->socket->disconnect(this);
        connection->socket->abort();
        connection->socket->deleteLater();
    }
    m_connections.clear();
    m_openPerAddress.clear();
    m_guestCheck.stop();
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> owned)
{
    // Ownership passes from the unique_ptr to the hub as QObject parent, so the early returns
    // below need only deleteLater. They all come before the connection is counted and listed, so a
    // refused socket leaves nothing to undo.
    QWebSocket *socket = owned.release();
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageSize);
    const HttpRequest handshake = handshakeRequest(*socket);
    // The query parameter wins over the header when both are given.
    const QString project = handshake.queryValue(QStringLiteral("project"))
                                .value_or(
                                    QString::fromUtf8(handshake.header("X-Appwrite-Project").value_or(QByteArray())));
    const QStringList channels = handshake.queryList(QStringLiteral("channels"));
    if (project != m_projectId)
        return closeWithError(*socket, QWebSocketProtocol::CloseCodePolicyViolated, "Missing or unknown project ID");
    if (channels.isEmpty())
        return closeWithError(*socket, QWebSocketProtocol::CloseCodePolicyViolated, "Missing channels");
    const quint64 generation = m_accounts.callerGeneration();
    const QString credential = m_credentialOf(handshake);
    const Caller caller = m_accounts.authenticate(credential);
    const QHostAddress client = clientAddressOf(socket->peerAddress());
    // This may already close a guest to make room, so it comes after the checks that can refuse
    // the handshake for other reasons.
    if (!admits(client, !caller.isGuest()))
        return closeWithError(*socket, kTryAgainLater, kTooMany);

    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->channels = QSet<QString>(channels.begin(), channels.end());
    // A credential that did not authenticate is not kept. The socket starts as a plain guest that
    // may still sign in, instead of looking like an ended session that flush would drop.
    if (!caller.isGuest())
        connection->credential = credential;
    connection->caller = caller;
    connection->generation = generation;
    connection->client = client;
    connection->connectedAt = connection->lastHeard = std::chrono::steady_clock::now();
    ++m_openPerAddress[client];
    Connection *raw = connection.get();
    m_connections.push_back(std::move(connection));
    // A running timer needs no change: it waits for a guest that connected earlier, whose time
    // runs out first.
    if (raw->isGuest() && !m_guestCheck.isActive())
        scheduleGuestCheck();

    // The raw pointer stays good for both handlers because release and closeAll disconnect the
    // socket from the hub whenever they remove its Connection.
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, raw](const QString &message) { receive(*raw, message); });
    connect(socket, &QWebSocket::disconnected, this, [this, raw] { drop(*raw); });
    socket->sendTextMessage(frame("connected", Json{{"channels", toJson(channels)}, {"user", userJson(caller)}}));
}

// A guest never takes the place of another socket. A signed-in caller takes that of the guest heard from least
// recently: at its address's share one of its own address, at the hub's limit one of any.
bool RealtimeHub::admits(const QHostAddress &client, bool signedIn)
{
    // With a share of 16 and 16 sockets open, a signed-in caller gets in if one of them is a
    // guest, which leaves 15 before it is added. The slot freed here also counts for the hub's
    // limit below, so at exactly that limit no second guest has to go.
    if (m_openPerAddress.value(client) >= m_limits.maxConnectionsPerAddress && !(signedIn && makeRoom(&client)))
        return false;
    return connectionCount() < m_limits.maxConnections || (signedIn && makeRoom(nullptr));
}

bool RealtimeHub::makeRoom(const QHostAddress *client)
{
    Connection *quietest = nullptr;
    for (const auto &connection : m_connections) {
        // A null client matches guests of every address. The strict comparison keeps the first one
        // found when two were heard from at the same moment.
        if (connection->isGuest() && (!client || connection->client == *client) &&
            (!quietest || connection->lastHeard < quietest->lastHeard))
            quietest = connection.get();
    }
    if (!quietest)
        return false;
    turnAway(*quietest, kTooMany);
    return true;
}

// A guest socket receives nothing: one that has not authenticated in its time only holds a slot.
void RealtimeHub::endLateGuests()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<Connection *> late;
    for (const auto &connection : m_connections) {
        // Counted from the connect and not from lastHeard, so a guest cannot prolong its stay by
        // sending pings.
        if (connection->isGuest() && now - connection->connectedAt >= m_limits.guestTimeout)
            late.push_back(connection.get());
    }
    for (Connection *connection : late)
        turnAway(*connection, "Authentication timed out");
    scheduleGuestCheck();
}

// Also called when the timer has fired for a guest that signed in or left meanwhile: it then finds
// the next guest in line, or stops the timer when none is left.
void RealtimeHub::scheduleGuestCheck()
{
    std::optional<Connection::Time> earliest;
    for (const auto &connection : m_connections) {
        if (connection->isGuest() && (!earliest || connection->connectedAt < *earliest))
            earliest = connection->connectedAt;
    }
    if (!earliest) {
        m_guestCheck.stop();
        return;
    }
    // Rounded up, so the timer is not set for a moment before the limit, when endLateGuests would
    // find nobody late. With a limit of 15 s and a guest connected 4.2 s ago, it is set to 10,800
    // ms.
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(*earliest + m_limits.guestTimeout -
                                                                  std::chrono::steady_clock::now());
    // A guest already past its time gives a negative rest, which becomes 0 and runs at the next
    // turn of the event loop.
    m_guestCheck.start(std::max(due, std::chrono::milliseconds(0)));
}

Json RealtimeHub::userJson(const Caller &caller) const
{
    return caller.isGuest() ? Json(nullptr) : AccountService::accountJson(*caller.user);
}

void RealtimeHub::receive(Connection &connection, const QString &message)
{
    // Set before the message is parsed, so even a malformed one counts as a sign of life when
    // makeRoom picks the quietest guest.
    connection.lastHeard = std::chrono::steady_clock::now();
    const auto parsed = parseUntrustedJson(message.toUtf8());
    // The order matters: each test relies on the ones before it, down to reading "type" only from
    // an object that has it.
    if (!parsed || !parsed->is_object() || !(*parsed).contains("type") || !(*parsed)["type"].is_string()) {
        connection.socket->sendTextMessage(errorFrame(1003, "Message format is not valid."));
        return;
    }
    const std::string type = (*parsed)["type"].get<std::string>();
    if (type == "ping") {
        // A socket that never signed in has no credential and gets its pong. After drop the
        // connection is destroyed, so the function must return without touching it.
        if (!connection.credential.isEmpty() && callerOf(connection).isGuest())
            return drop(connection);
        connection.socket->sendTextMessage(dumpJsonString(Json{{"type", "pong"}}));
    } else if (type == "authentication") {
        const Json data = parsed->value("data", Json::object());
        // Data that is not an object gives an empty credential and takes the same path through
        // authenticate.
        const QString credential = data.is_object() ? jsonString(data, "session") : QString();
        const quint64 generation = m_accounts.callerGeneration();
        const Caller caller = m_accounts.authenticate(credential);
        // A failed attempt changes nothing: a socket that was signed in keeps its earlier
        // credential and caller.
        if (caller.isGuest()) {
            connection.socket->sendTextMessage(errorFrame(1003, "Session is not valid."));
            return;
        }
        // A new session replaces the roles of the old one on this socket.
        connection.credential = credential;
        // From here isGuest is false, so the guest timeout and makeRoom pass this socket by. Its
        // channels stay those of the handshake.
        connection.caller = caller;
        connection.generation = generation;
        connection.socket->sendTextMessage(
            frame("response", Json{{"to", "authentication"}, {"success", true}, {"user", userJson(caller)}}));
    } else {
        connection.socket->sendTextMessage(errorFrame(1003, "Message type is not valid."));
    }
}

void RealtimeHub::publish(const ChangeEvent &event, bool committed)
{
    // Channels are fixed when a socket connects: with none open, nobody can ever receive this event.
    if (m_connections.empty())
        return;
    const QString database = QString::fromStdString(event.databaseId);
    const QString collection = QString::fromStdString(event.collectionId);
    const QString document = QString::fromStdString(event.documentId);
    const QStringList channels = documentChannels(database, collection, document);
    // Built once for all subscribers, with the time of publishing: an event held back by a
    // transaction keeps this timestamp when it is sent after the commit.
    const Json data{{"events", toJson(documentEventNames(database, collection, document, actionName(event.kind)))},
                    {"channels", toJson(channels)},
                    {"timestamp", toBackendTimestamp(Clock::nowUtc()).toStdString()}};
    enqueue({eventFrame(data, event), QSet<QString>(channels.begin(), channels.end()), event.readTeams, QString(),
             event.databaseId == ProjectSchema::templateDatabaseId},
            committed);
}

void RealtimeHub::publishToUser(const UserEvent &event)
{
    // An event without a user could reach nobody: mayRead would go on to the team rule and find no
    // teams.
    if (event.userId.isEmpty() || m_connections.empty())
        return;
    const Json data{{"events", toJson(event.events)},
                    {"channels", toJson(event.channels)},
                    {"timestamp", toBackendTimestamp(Clock::nowUtc()).toStdString()},
                    {"payload", event.payload}};
    enqueue(
        {frame("event", data), QSet<QString>(event.channels.begin(), event.channels.end()), {}, event.userId, false},
        false);
}

void RealtimeHub::enqueue(PendingEvent event, bool committed)
{
    // A change made inside a transaction waits for its commit; a rolled-back change is never announced.
    if (!committed && m_store.inTransaction()) {
        // The finished frame is moved into the callback; mutable allows it to be moved on into
        // queue.
        m_store.afterCommit([this, event = std::move(event)]() mutable { queue(std::move(event)); });
        return;
    }
    queue(std::move(event));
}

void RealtimeHub::queue(PendingEvent event)
{
    m_pending.push_back(std::move(event));
    // After the running request has been answered: the writer learns of its write before anyone else.
    if (!m_flushQueued) {
        // One flush serves all events queued before it runs: three writes in one request start a
        // single timer and go out in order.
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] { flush(); });
    }
}

bool RealtimeHub::mayRead(const Caller &caller, const PendingEvent &event) const
{
    if (caller.isGuest())
        return false;
    // An event of one user is decided here alone; teams play no part in it.
    if (!event.readUser.isEmpty())
        return caller.user->id == event.readUser;
    // Without read teams a document is closed to everyone, except in the template database, which
    // any signed-in caller may read.
    if (event.readTeams.isEmpty())
        return event.templateDatabase;
    const QStringList teams = caller.teamIds();
    // One shared team is enough: read teams A and B admit a caller in B and C.
    return std::any_of(event.readTeams.begin(), event.readTeams.end(),
                       [&](const QString &team) { return teams.contains(team); });
}

void RealtimeHub::flush()
{
    // The flag is cleared and the list emptied before anything is sent, so an event queued
    // meanwhile starts a new batch with its own flush.
    m_flushQueued = false;
    std::vector<PendingEvent> events;
    events.swap(m_pending);
    // Access is decided per subscriber at delivery time, on the socket's kept caller.
    std::vector<Connection *> ended;
    for (const PendingEvent &event : events) {
        for (const auto &connection : m_connections) {
            // Channels are compared first, so callerOf runs only for sockets that asked for this
            // event.
            if (!connection->channels.intersects(event.channels))
                continue;
            const Caller &caller = callerOf(*connection);
            if (!connection->credential.isEmpty() && caller.isGuest()) {
                // Several events can meet the same ended connection. It is listed once, since its
                // pointer is dangling after the first drop.
                if (std::find(ended.begin(), ended.end(), connection.get()) == ended.end())
                    ended.push_back(connection.get());
                continue;
            }
            if (mayRead(caller, event))
                connection->socket->sendTextMessage(event.frame);
        }
    }
    for (Connection *connection : ended)
        drop(*connection);
}

void RealtimeHub::drop(Connection &connection)
{
    QWebSocket *socket = release(connection);
    if (!socket)
        return;
    // When drop runs because the peer has disconnected, the socket is no longer connected and only
    // its deletion remains.
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Session is not valid."));
    socket->deleteLater();
}

void RealtimeHub::turnAway(Connection &connection, const char *message)
{
    if (QWebSocket *socket = release(connection))
        closeWithError(*socket, kTryAgainLater, message);
}

QWebSocket *RealtimeHub::release(Connection &connection)
{
    // Only addresses are compared, so a connection that is no longer listed is answered with null.
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [&](const auto &candidate) { return candidate.get() == &connection; });
    if (found == m_connections.end())
        return nullptr;
    // Socket and client are read before the erase below, which destroys the Connection.
    QWebSocket *socket = connection.socket;
    const auto open = m_openPerAddress.find(connection.client);
    // The entry goes with its last socket, because addressCount is simply the size of this map.
    if (open != m_openPerAddress.end() && --open.value() <= 0)
        m_openPerAddress.erase(open);
    m_connections.erase(found);
    // Without this, the close that follows in drop or closeWithError could signal disconnected to
    // a handler holding a pointer to the destroyed Connection.
    socket->disconnect(this);
    return socket;
}

} // namespace corvalind::server
