#pragma once

#include "server/http/http_types.h"
#include "server/services/accounts.h"
#include "server/services/change_hub.h"
#include "server/services/user_events.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

class QWebSocketServer;
class QWebSocket;

namespace corvalind::server {

// The realtime endpoint: WebSocket connections on /v1/realtime with their channels fixed at connect time,
// document changes turned into event frames after their commit, and each frame delivered only to
// connections whose session may read the document at that moment. A connection whose session ended is
// dropped when it next would receive something (or pings).
class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    using CredentialReader = std::function<QString(const HttpRequest &)>;

    RealtimeHub(QString projectId, AccountService &accounts, SqliteDatabase &db, ChangeHub &changes,
                UserEventHub &userEvents, CredentialReader credentialOf, QObject *parent = nullptr);
    ~RealtimeHub() override;

    void attach(QWebSocketServer &server);
    // Closes every connection (the server stops).
    void closeAll();
    qsizetype connectionCount() const { return qsizetype(m_connections.size()); }
    // Beyond this many open connections a new one is closed with 1013 (try again later).
    void setMaxConnections(int count) { m_maxConnections = count; }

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
        bool uncommitted = false; // published inside a transaction that has not committed yet
    };

    void accept(std::unique_ptr<QWebSocket> socket);
    void receive(Connection &connection, const QString &message);
    void publish(const ChangeEvent &event);
    void publishToUser(const UserEvent &event);
    void enqueue(PendingEvent event);
    void flush();
    bool mayRead(const Caller &caller, const PendingEvent &event) const;
    void drop(Connection &connection);
    const Caller &callerOf(Connection &connection) const;
    Json userJson(const Caller &caller) const;

    static int onCommit(void *hub);
    static void onRollback(void *hub);

    QString m_projectId;
    AccountService &m_accounts;
    SqliteDatabase &m_db;
    CredentialReader m_credentialOf;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<PendingEvent> m_pending;
    bool m_flushQueued = false;
    int m_maxConnections = 64;
};

} // namespace corvalind::server
