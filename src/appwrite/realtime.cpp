#include "appwrite/realtime.h"

#include "appwrite/client.h"
#include "appwrite/url.h"

#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace corvalind::appwrite {

namespace {
constexpr int kPolicyViolation = 1008;

QStringList stringList(const Json &object, std::string_view key) { return jsonStringList(object, key); }
} // namespace

RealtimeMessage RealtimeMessage::fromJson(const Json &data)
{
    RealtimeMessage message{stringList(data, "events"), stringList(data, "channels"), jsonString(data, "timestamp"),
                            Json::object()};
    if (data.is_object() && data.contains("payload"))
        message.payload = data["payload"];
    return message;
}

QUrl realtimeUrl(const QString &endpoint, const QString &projectId, const QStringList &channels)
{
    QUrl base(endpoint);
    base.setScheme(base.scheme() == QStringLiteral("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QueryItems items{{QStringLiteral("project"), projectId}};
    for (const QString &channel : channels)
        items.append({QStringLiteral("channels[]"), channel});
    return buildUrl(base.toString(), QStringLiteral("/realtime"), items);
}

int realtimeReconnectDelayMs(int attempt)
{
    if (attempt <= 5)
        return 1'000;
    if (attempt <= 15)
        return 5'000;
    if (attempt <= 100)
        return 10'000;
    return 60'000;
}

// ---------------------------------------------------------------------------------------------

RealtimeSubscription::RealtimeSubscription(Realtime *realtime, QStringList channels)
    : mRealtime(realtime)
    , mChannels(std::move(channels))
{ }

RealtimeSubscription::~RealtimeSubscription() { close(); }

void RealtimeSubscription::close()
{
    if (mClosed)
        return;
    mClosed = true;
    mLive = false;
    mQueue.clear();
    if (mRealtime)
        mRealtime->remove(this);
    // A receiver may destroy the subscription on either signal.
    QPointer<RealtimeSubscription> self(this);
    wake();
    if (self)
        Q_EMIT closed();
}

bool RealtimeSubscription::listensTo(const QStringList &channels) const
{
    for (const QString &channel : channels) {
        if (mChannels.contains(channel))
            return true;
    }
    return false;
}

void RealtimeSubscription::deliver(const RealtimeMessage &message)
{
    if (mClosed)
        return;
    if (mQueueing)
        mQueue.push_back(message);
    QPointer<RealtimeSubscription> self(this);
    Q_EMIT this->message(message);
    if (self)
        wake();
}

void RealtimeSubscription::wake()
{
    // A resumed caller may destroy the subscription: only the local list is used from here on.
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(mWaiters, {});
    for (const std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

QCoro::Task<std::optional<RealtimeMessage>> RealtimeSubscription::next()
{
    // Resumed straight from deliver() or close() (the destructor closes first), so `this` is
    // alive whenever the loop condition is checked again.
    struct Wait
    {
        RealtimeSubscription *subscription;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { subscription->mWaiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };
    mQueueing = true;
    while (mQueue.empty() && !mClosed)
        co_await Wait{this};
    if (mQueue.empty())
        co_return std::nullopt;
    RealtimeMessage message = std::move(mQueue.front());
    mQueue.pop_front();
    co_return message;
}

// ---------------------------------------------------------------------------------------------

Realtime::Realtime(Client *client)
    : QObject(client)
    , mClient(client)
    , mUpdateTimer(new QTimer(this))
    , mPingTimer(new QTimer(this))
    , mReconnectTimer(new QTimer(this))
{
    // Several subscriptions made in one go lead to one new connection, not one each.
    mUpdateTimer->setSingleShot(true);
    mUpdateTimer->setInterval(0);
    connect(mUpdateTimer, &QTimer::timeout, this, &Realtime::update);
    mPingTimer->setInterval(kPingIntervalMs);
    connect(mPingTimer, &QTimer::timeout, this, [this] { send(Json{{"type", "ping"}}); });
    mReconnectTimer->setSingleShot(true);
    connect(mReconnectTimer, &QTimer::timeout, this, [this] { open(channels()); });
    // A new sign-in changes what the server lets through: the connection must carry it.
    connect(client, &Client::sessionChanged, this, [this] {
        if (mSocket)
            open(channels());
    });
}

Realtime::~Realtime()
{
    for (RealtimeSubscription *subscription : std::as_const(mSubscriptions))
        subscription->mRealtime = nullptr;
    closeSocket();
}

std::unique_ptr<RealtimeSubscription> Realtime::subscribe(const QStringList &channels)
{
    std::unique_ptr<RealtimeSubscription> subscription(new RealtimeSubscription(this, channels));
    mSubscriptions.append(subscription.get());
    scheduleUpdate();
    return subscription;
}

QStringList Realtime::channels() const
{
    QStringList all;
    for (const RealtimeSubscription *subscription : mSubscriptions) {
        for (const QString &channel : subscription->channels()) {
            if (!all.contains(channel))
                all.append(channel);
        }
    }
    return all;
}

int Realtime::failedAttempts() const { return mAttempts; }

bool Realtime::isConnected() const { return mSocket && mSocket->state() == QAbstractSocket::ConnectedState; }

void Realtime::remove(RealtimeSubscription *subscription)
{
    mSubscriptions.removeAll(subscription);
    scheduleUpdate();
}

void Realtime::scheduleUpdate() { mUpdateTimer->start(); }

void Realtime::update()
{
    const QStringList wanted = channels();
    if (wanted.isEmpty()) {
        mReconnectTimer->stop();
        closeSocket();
        return;
    }
    const bool sameChannels = QSet<QString>(wanted.begin(), wanted.end()) ==
        QSet<QString>(mSocketChannels.begin(), mSocketChannels.end());
    if (sameChannels && (mSocket || mReconnectTimer->isActive() || mRefused)) {
        // A subscription that joins channels the connection already carries is live at once.
        announceLive();
        return;
    }
    open(wanted);
}

void Realtime::open(const QStringList &channels)
{
    closeSocket();
    mReconnectTimer->stop();
    if (channels.isEmpty())
        return;
    mSocketChannels = channels;
    mRefused = false;
    QNetworkRequest request(realtimeUrl(mClient->endpoint(), mClient->projectId(), channels));
    if (mClient->hasSession())
        request.setRawHeader("Cookie", (mClient->sessionCookieName() + u'=' + mClient->session()).toUtf8());
    mSocket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(mSocket, &QWebSocket::connected, this, &Realtime::onConnected);
    // A connection that never came up ends in the unconnected state without a disconnected signal:
    // watching the state catches failed attempts and drops alike.
    connect(mSocket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    connect(mSocket, &QWebSocket::textMessageReceived, this, &Realtime::onFrame);
    mSocket->open(request);
}

void Realtime::closeSocket()
{
    mPingTimer->stop();
    endLive();
    if (!mSocket)
        return;
    QWebSocket *socket = std::exchange(mSocket, nullptr);
    // A close we asked for is no drop: nothing listens to the old socket any more.
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
    mSocketChannels.clear();
}

void Realtime::onConnected() { mPingTimer->start(); }

void Realtime::onDisconnected()
{
    if (!mSocket)
        return;
    QWebSocket *socket = std::exchange(mSocket, nullptr);
    mPingTimer->stop();
    endLive();
    const bool refused = socket->closeCode() == kPolicyViolation;
    const QString reason = socket->closeReason();
    socket->disconnect(this);
    socket->deleteLater();
    if (mRefused)
        return; // already told by the error frame
    if (refused) {
        refuse(kPolicyViolation, reason);
        return;
    }
    mDropped = true;
    ++mAttempts;
    mReconnectTimer->start(realtimeReconnectDelayMs(mAttempts));
}

void Realtime::onFrame(const QString &text)
{
    const std::optional<Json> frame = tryParseJson(text.toUtf8());
    if (!frame || !frame->is_object())
        return;
    const QString type = jsonString(*frame, "type");
    const Json data = frame->value("data", Json::object());
    if (type == QStringLiteral("event")) {
        const RealtimeMessage message = RealtimeMessage::fromJson(data);
        // A subscriber may close others (or itself) while handling the message.
        const QList<RealtimeSubscription *> receivers = mSubscriptions;
        for (RealtimeSubscription *subscription : receivers) {
            if (mSubscriptions.contains(subscription) && subscription->listensTo(message.channels))
                subscription->deliver(message);
        }
    } else if (type == QStringLiteral("connected")) {
        onGreeting(data);
    } else if (type == QStringLiteral("response")) {
        onResponse(data);
    } else if (type == QStringLiteral("error")) {
        // Other errors (a bad message, too many connections) leave the socket to the server's close.
        if (jsonInt(data, "code") == kPolicyViolation)
            refuse(kPolicyViolation, jsonString(data, "message"));
    }
}

void Realtime::onGreeting(const Json &data)
{
    mAttempts = 0;
    const QStringList confirmed = stringList(data, "channels");
    const bool hasUser = data.contains("user") && data["user"].is_object();
    const bool authenticating = !hasUser && mClient->hasSession();
    if (authenticating) {
        // Until the server knows the caller it sends nothing a member may read: live only after its answer.
        mGreetedChannels = confirmed;
        Json authentication{{"type", "authentication"}};
        authentication["data"] = Json{{"session", mClient->session().toStdString()}};
        send(authentication);
    }
    if (std::exchange(mDropped, false)) {
        const QList<RealtimeSubscription *> receivers = mSubscriptions;
        for (RealtimeSubscription *subscription : receivers) {
            if (mSubscriptions.contains(subscription))
                Q_EMIT subscription->reconnected();
        }
    }
    if (!authenticating)
        goLive(confirmed);
}

void Realtime::onResponse(const Json &data)
{
    const bool succeeded = data.contains("success") && data["success"].is_boolean() && data["success"].get<bool>();
    if (jsonString(data, "to") == QStringLiteral("authentication") && succeeded)
        goLive(std::exchange(mGreetedChannels, {}));
}

void Realtime::goLive(const QStringList &channels)
{
    mLiveChannels = QSet<QString>(channels.begin(), channels.end());
    announceLive();
}

void Realtime::announceLive()
{
    if (mLiveChannels.isEmpty())
        return;
    // A receiver may close subscriptions (its own too) while it is told.
    const QList<RealtimeSubscription *> receivers = mSubscriptions;
    for (RealtimeSubscription *subscription : receivers) {
        if (!mSubscriptions.contains(subscription) || subscription->mLive)
            continue;
        const QStringList &wanted = subscription->channels();
        const bool covered = std::all_of(wanted.begin(), wanted.end(),
                                         [this](const QString &channel) { return mLiveChannels.contains(channel); });
        if (!covered)
            continue;
        subscription->mLive = true;
        Q_EMIT subscription->live();
    }
}

void Realtime::endLive()
{
    mLiveChannels.clear();
    mGreetedChannels.clear();
    for (RealtimeSubscription *subscription : std::as_const(mSubscriptions))
        subscription->mLive = false;
}

void Realtime::refuse(int code, const QString &message)
{
    if (mRefused)
        return;
    mRefused = true;
    mReconnectTimer->stop();
    const QList<RealtimeSubscription *> receivers = mSubscriptions;
    for (RealtimeSubscription *subscription : receivers) {
        if (mSubscriptions.contains(subscription))
            Q_EMIT subscription->failed(code, message);
    }
}

void Realtime::send(const Json &frame)
{
    if (isConnected())
        mSocket->sendTextMessage(dumpJsonString(frame));
}

} // namespace corvalind::appwrite
