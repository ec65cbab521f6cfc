#pragma once

#include "server/http/http_types.h"
#include "server/services/accounts.h"
#include "server/services/change_hub.h"
#include "server/services/user_events.h"
#include "server/storage/document_storage.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWebSocketServer;
class QWebSocket;

namespace corvalind::server {

// What realtime sockets may hold. A guest receives nothing here (every channel needs a member's rights), so a
// guest socket only waits to authenticate: it is held for a bounded time, and signed-in callers go before guests.
struct RealtimeLimits
{
    // Every running application holds one socket, and when a server of a chain stops, its workstations come back
    // through the others: a server must hold the whole chain's. The upper bound keeps a mistyped count from making
    // the cap meaningless; descriptors bound it further (CorvalindServer::listen).
    static constexpr int kDefaultMaxConnections = 1024;
    static constexpr int kMaxConnectionsBound = 65536;
    int maxConnections = kDefaultMaxConnections; // all open sockets: descriptors and memory stay bounded
    // Open sockets of one client address (an IPv6 client's /64): one address cannot take the room of all others.
    int maxConnectionsPerAddress = 16;
    // A socket still without a session this long after it connected is closed.
    std::chrono::milliseconds guestTimeout{15'000};
};

// The realtime endpoint: WebSocket connections on /v1/realtime with their channels fixed at connect time,
// document changes turned into event frames after their commit, and each frame delivered only to
// connections whose session may read the document at that moment. A connection whose session ended is
// dropped when it next would receive something (or pings). Connections are held within RealtimeLimits.
class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    using CredentialReader = std::function<QString(const HttpRequest &)>;

    RealtimeHub(QString projectId, AccountService &accounts, DocumentStorage &store, ChangeHub &changes,
                UserEventHub &userEvents, CredentialReader credentialOf, QObject *parent = nullptr);
    ~RealtimeHub() override;

    void attach(QWebSocketServer &server);
    // Closes every connection (the server stops).
    void closeAll();
    qsizetype connectionCount() const { return qsizetype(m_connections.size()); }
    // Client addresses holding an open socket.
    qsizetype addressCount() const { return m_openPerAddress.size(); }
    // A connection beyond a limit is closed with 1013 (try again later) unless it signed in and a guest makes
    // room for it.
    void setLimits(const RealtimeLimits &limits) { m_limits = limits; }

    static bool isUpgrade(const HttpRequest &request);

private:
    struct Connection;
    struct PendingEvent
    {
        QString frame;
        QSet<QString> channels;
        QStringList readTeams;
        QString readUser; // an event of one user's own (sessions, executions): only that user reads it
        bool templateDatabase = false;
    };

    void accept(std::unique_ptr<QWebSocket> socket);
    bool admits(const QHostAddress &client, bool signedIn);
    // Closes the guest socket heard from least recently, of the given client or of any (null).
    bool makeRoom(const QHostAddress *client);
    void endLateGuests();
    void scheduleGuestCheck();
    void receive(Connection &connection, const QString &message);
    // `committed`: known to be committed whatever this server's store is doing (another server's change).
    void publish(const ChangeEvent &event, bool committed);
    void publishToUser(const UserEvent &event);
    void enqueue(PendingEvent event, bool committed);
    void queue(PendingEvent event);
    void flush();
    bool mayRead(const Caller &caller, const PendingEvent &event) const;
    void drop(Connection &connection);
    // Closes the connection with 1013 (try again later).
    void turnAway(Connection &connection, const char *message);
    // Takes the connection out of the hub and hands its socket to the caller to close; null when already out.
    QWebSocket *release(Connection &connection);
    const Caller &callerOf(Connection &connection) const;
    Json userJson(const Caller &caller) const;

    QString m_projectId;
    AccountService &m_accounts;
    DocumentStorage &m_store;
    CredentialReader m_credentialOf;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<PendingEvent> m_pending;
    QHash<QHostAddress, int> m_openPerAddress; // no entry for a client without open sockets
    bool m_flushQueued = false;
    RealtimeLimits m_limits;
    QTimer m_guestCheck; // due when the earliest guest's time to sign in runs out
};

} // namespace corvalind::server
