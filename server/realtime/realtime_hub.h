#pragma once

#include "server/services/accounts.h"
#include "server/services/change_hub.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QWebSocket;

namespace corvalind::server {

// The realtime endpoint: sockets subscribe to a fixed set of channels when they connect and receive every
// committed document change on those channels that their session may read. Access is checked again for
// each event, so a socket whose session was deleted is dropped and a member who left the team hears nothing.
class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    RealtimeHub(QString projectId, AccountService &accounts, ChangeHub &changes, QObject *parent = nullptr);
    ~RealtimeHub() override;

    void accept(std::unique_ptr<QWebSocket> socket);
    std::size_t connectionCount() const { return m_connections.size(); }

    // The channel and event names of one change, as the service names them.
    static QStringList eventNames(const ChangeEvent &event);
    static QStringList channelNames(const ChangeEvent &event);

private:
    struct Connection;
    void onMessage(Connection *connection, const QString &message);
    void deliver(const ChangeEvent &event);
    void drop(Connection *connection);
    void sendError(QWebSocket *socket, int code, const QString &message);
    Json userJson(const Caller &caller) const;

    QString m_projectId;
    AccountService &m_accounts;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace corvalind::server
