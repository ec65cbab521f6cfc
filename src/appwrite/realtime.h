#pragma once

#include "appwrite/reconnect_backoff.h"
#include "core/utils/json.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWebSocket;

namespace corvalind::appwrite {

class Client;
class Realtime;

struct RealtimeMessage
{
    QStringList events;
    QStringList channels;
    QString timestamp;
    // The resource as the REST answer shows it (for a deletion, its last state).
    Json payload;

    static RealtimeMessage fromJson(const Json &data);
};

// One caller's interest in a set of channels. Closing it (or destroying it) ends the interest;
// the shared connection then drops its channels.
class RealtimeSubscription : public QObject
{
    Q_OBJECT
public:
    ~RealtimeSubscription() override;

    const QStringList &channels() const { return m_channels; }
    bool isClosed() const { return m_closed; }
    // Whether the server confirmed every channel of this subscription on the open connection, for the signed-in
    // caller: from then on no change on them goes unheard until the connection goes.
    bool isLive() const { return m_live; }
    void close();

    // The next message; std::nullopt once the subscription is closed. From the first call on,
    // messages arriving between calls are kept for the following ones.
    QCoro::Task<std::optional<RealtimeMessage>> next();

Q_SIGNALS:
    void message(const corvalind::appwrite::RealtimeMessage &message);
    // The connection came back after a drop; messages in between are lost, so reload.
    void reconnected();
    // The server now carries all of this subscription's channels. Emitted again for every new connection (after a
    // drop, or when the channels of all subscriptions changed): a change made before this moment was not heard, so
    // whoever must not miss one reads the current state once it arrives.
    void live();
    // The server refused the connection for good (e.g. code 1008); no further attempts are made.
    void failed(int code, const QString &message);
    void closed();

private:
    friend class Realtime;
    RealtimeSubscription(Realtime *realtime, QStringList channels);
    bool listensTo(const QStringList &channels) const;
    void deliver(const RealtimeMessage &message);
    // Resumes every next() waiting for a message or the close.
    void wake();

    QPointer<Realtime> m_realtime;
    QStringList m_channels;
    std::deque<RealtimeMessage> m_queue;
    std::vector<std::coroutine_handle<>> m_waiters;
    bool m_queueing = false;
    bool m_closed = false;
    bool m_live = false;
};

// The one WebSocket of a client. It carries the union of all open subscriptions' channels and is
// reopened when that union changes, pings every 20 s and comes back after an unexpected drop or a server's "full"
// (1013), waiting as ReconnectBackoff says.
class Realtime : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPingIntervalMs = 20'000;

    explicit Realtime(Client *client);
    ~Realtime() override;

    std::unique_ptr<RealtimeSubscription> subscribe(const QStringList &channels);

    // The channels of all open subscriptions, each once, in the order first asked for.
    QStringList channels() const;
    bool isConnected() const;
    // Attempts in a row that ended without a connection (or with a drop); 0 once connected.
    int failedAttempts() const;
    // What keeps the waits between attempts, and where in each wait's range this client falls (0 to 1, drawn anew
    // for every wait): by default a timer and a random draw.
    void setRetryTimer(std::unique_ptr<RetryTimer> timer, std::function<double()> spread);

private:
    friend class RealtimeSubscription;
    void remove(RealtimeSubscription *subscription);
    void scheduleUpdate();
    void update();
    void open(const QStringList &channels);
    void closeSocket();
    void onConnected();
    void onDisconnected();
    void onFrame(const QString &text);
    void onGreeting(const Json &data);
    void onResponse(const Json &data);
    // The server carries `channels` for the connection's caller: tells the subscriptions they cover.
    void goLive(const QStringList &channels);
    void announceLive();
    void endLive();
    void refuse(int code, const QString &message);
    void send(const Json &frame);

    Client *m_client;
    QList<RealtimeSubscription *> m_subscriptions;
    QWebSocket *m_socket = nullptr;
    QStringList m_socketChannels;
    // The channels the server confirmed for the open connection, once it knows the signed-in caller; empty until
    // then and after the connection went.
    QSet<QString> m_liveChannels;
    // The channels of the greeting while the connection still authenticates.
    QStringList m_greetedChannels;
    QTimer *m_updateTimer;
    QTimer *m_pingTimer;
    std::unique_ptr<RetryTimer> m_retryTimer;
    std::function<double()> m_spread;
    ReconnectBackoff m_backoff;
    int m_attempts = 0;
    bool m_dropped = false;
    bool m_refused = false;
    bool m_turnedAway = false; // the open connection's server said it is full
};

// ws(s)://host/v1/realtime?project=<id>&channels[]=<a>&channels[]=<b>
QUrl realtimeUrl(const QString &endpoint, const QString &projectId, const QStringList &channels);

} // namespace corvalind::appwrite
