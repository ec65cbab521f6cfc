#pragma once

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

    const QStringList &channels() const { return mChannels; }
    bool isClosed() const { return mClosed; }
    // Whether the server confirmed every channel of this subscription on the open connection, for the signed-in
    // caller: from then on no change on them goes unheard until the connection goes.
    bool isLive() const { return mLive; }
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

    QPointer<Realtime> mRealtime;
    QStringList mChannels;
    std::deque<RealtimeMessage> mQueue;
    std::vector<std::coroutine_handle<>> mWaiters;
    bool mQueueing = false;
    bool mClosed = false;
    bool mLive = false;
};

// The one WebSocket of a client. It carries the union of all open subscriptions' channels and is
// reopened when that union changes, pings every 20 s and comes back after an unexpected drop.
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

    Client *mClient;
    QList<RealtimeSubscription *> mSubscriptions;
    QWebSocket *mSocket = nullptr;
    QStringList mSocketChannels;
    // The channels the server confirmed for the open connection, once it knows the signed-in caller; empty until
    // then and after the connection went.
    QSet<QString> mLiveChannels;
    // The channels of the greeting while the connection still authenticates.
    QStringList mGreetedChannels;
    QTimer *mUpdateTimer;
    QTimer *mPingTimer;
    QTimer *mReconnectTimer;
    int mAttempts = 0;
    bool mDropped = false;
    bool mRefused = false;
};

// ws(s)://host/v1/realtime?project=<id>&channels[]=<a>&channels[]=<b>
QUrl realtimeUrl(const QString &endpoint, const QString &projectId, const QStringList &channels);
// The wait before reconnect attempt `attempt` (1-based), in milliseconds.
int realtimeReconnectDelayMs(int attempt);

} // namespace corvalind::appwrite
