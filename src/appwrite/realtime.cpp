/*
 * Keeps one WebSocket for all subscriptions of a client and hands incoming events to those whose
 * channels they name. subscribe() and close() change the list of subscriptions and schedule
 * update(), which reopens the socket when the union of channels differs from the one it was opened
 * for. A greeting frame, followed by an authentication answer where needed, makes subscriptions
 * live; losing the socket ends that and starts the retry timer, unless the server refused. Callers
 * own their subscriptions: Realtime holds raw pointers that close() takes out, and loops that emit
 * signals walk a copy of the list.
 */
#include "appwrite/realtime.h"

#include "appwrite/client.h"
#include "appwrite/url.h"

#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace corvalind::appwrite {

namespace {
// As a close code or in an error frame, this leads to refuse() instead of another attempt.
constexpr int kPolicyViolation = 1008;
// The server is full (or otherwise asks to come back later): tried again, after a longer wait. Told in the error
// frame before the close: QWebSocket takes 1013 for an invalid close code and reports a protocol error (1002).
constexpr int kTryAgainLater = 1013;

class QtRetryTimer final : public RetryTimer
{
public:
    // Single shot, so isActive() is false again once the wait is over; update() reads it as "an
    // attempt is still pending".
    QtRetryTimer() { m_timer.setSingleShot(true); }
    void start(std::chrono::milliseconds wait, std::function<void()> due) override
    {
        // Drops the callback of the previous start(); otherwise one timeout would run every
        // callback connected so far.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(due));
        m_timer.start(wait);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

double randomSpread() { return QRandomGenerator::global()->generateDouble(); }

QStringList stringList(const Json &object, std::string_view key) { return jsonStringList(object, key); }
} // namespace

RealtimeMessage RealtimeMessage::fromJson(const Json &data)
{
    // The payload starts as an empty object and stays so when the data has none.
    RealtimeMessage message{stringList(data, "events"), stringList(data, "channels"), jsonString(data, "timestamp"),
                            Json::object()};
    if (data.is_object() && data.contains("payload"))
        message.payload = data["payload"];
    return message;
}

QUrl realtimeUrl(const QString &endpoint, const QString &projectId, const QStringList &channels)
{
    QUrl base(endpoint);
    // https becomes wss, every other scheme ws.
    base.setScheme(base.scheme() == QStringLiteral("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QueryItems items{{QStringLiteral("project"), projectId}};
    for (const QString &channel : channels)
        items.append({QStringLiteral("channels[]"), channel});
    return buildUrl(base.toString(), QStringLiteral("/realtime"), items);
}

// ---------------------------------------------------------------------------------------------

RealtimeSubscription::RealtimeSubscription(Realtime *realtime, QStringList channels)
    : m_realtime(realtime)
    , m_channels(std::move(channels))
{ }

RealtimeSubscription::~RealtimeSubscription() { close(); }

void RealtimeSubscription::close()
{
    if (m_closed)
        return;
    // Set before anything is told, so a close() made again by a receiver or a resumed caller
    // returns at once.
    m_closed = true;
    m_live = false;
    // Undelivered messages are dropped: next() takes an empty queue after its wait as the sign of
    // the close.
    m_queue.clear();
    if (m_realtime)
        m_realtime->remove(this);
    // A receiver may destroy the subscription on either signal.
    QPointer<RealtimeSubscription> self(this);
    wake();
    if (self)
        Q_EMIT closed();
}

// One shared channel is enough to receive a message, whereas announceLive() asks for all of them.
bool RealtimeSubscription::listensTo(const QStringList &channels) const
{
    for (const QString &channel : channels) {
        if (m_channels.contains(channel))
            return true;
    }
    return false;
}

void RealtimeSubscription::deliver(const RealtimeMessage &message)
{
    if (m_closed)
        return;
    // Kept only once next() has been called, so a subscription followed by signals alone does not
    // pile up messages nobody takes.
    if (m_queueing)
        m_queue.push_back(message);
    QPointer<RealtimeSubscription> self(this);
    Q_EMIT this->message(message);
    if (self)
        wake();
}

// A resumed caller that calls next() again is entered in the emptied m_waiters and waits for the
// following wake, not this one.
void RealtimeSubscription::wake()
{
    // A resumed caller may destroy the subscription: only the local list is used from here on.
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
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
        void await_suspend(std::coroutine_handle<> waiter) { subscription->m_waiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };
    m_queueing = true;
    // A loop, because wake() resumes every waiter: with two waiters and one message, the first
    // takes it and the second finds the queue empty and waits again.
    while (m_queue.empty() && !m_closed)
        co_await Wait{this};
    if (m_queue.empty())
        co_return std::nullopt;
    RealtimeMessage message = std::move(m_queue.front());
    m_queue.pop_front();
    co_return message;
}

// ---------------------------------------------------------------------------------------------

Realtime::Realtime(Client *client)
    : QObject(client)
    , m_client(client)
    , m_updateTimer(new QTimer(this))
    , m_pingTimer(new QTimer(this))
    , m_retryTimer(std::make_unique<QtRetryTimer>())
    , m_spread(&randomSpread)
{
    // Several subscriptions made in one go lead to one new connection, not one each.
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(0);
    connect(m_updateTimer, &QTimer::timeout, this, &Realtime::update);
    m_pingTimer->setInterval(kPingIntervalMs);
    connect(m_pingTimer, &QTimer::timeout, this, [this] { send(Json{{"type", "ping"}}); });
    // A new sign-in changes what the server lets through: the connection must carry it.
    connect(client, &Client::sessionChanged, this, [this] {
        // With no socket there is nothing to replace: a pending retry reads the session when
        // open() builds its request.
        if (m_socket)
            open(channels());
    });
}

Realtime::~Realtime()
{
    // Subscriptions may outlive this object; with the pointer cleared, their later close() no
    // longer calls remove().
    for (RealtimeSubscription *subscription : std::as_const(m_subscriptions))
        subscription->m_realtime = nullptr;
    closeSocket();
}

std::unique_ptr<RealtimeSubscription> Realtime::subscribe(const QStringList &channels)
{
    std::unique_ptr<RealtimeSubscription> subscription(new RealtimeSubscription(this, channels));
    m_subscriptions.append(subscription.get());
    scheduleUpdate();
    return subscription;
}

QStringList Realtime::channels() const
{
    QStringList all;
    for (const RealtimeSubscription *subscription : m_subscriptions) {
        for (const QString &channel : subscription->channels()) {
            if (!all.contains(channel))
                all.append(channel);
        }
    }
    return all;
}

int Realtime::failedAttempts() const { return m_attempts; }

void Realtime::setRetryTimer(std::unique_ptr<RetryTimer> timer, std::function<double()> spread)
{
    m_retryTimer = std::move(timer);
    m_spread = std::move(spread);
}

bool Realtime::isConnected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

void Realtime::remove(RealtimeSubscription *subscription)
{
    m_subscriptions.removeAll(subscription);
    scheduleUpdate();
}

// Left to the event loop, so a subscription closed inside a frame's handling does not replace the
// socket while that frame is still being worked on.
void Realtime::scheduleUpdate() { m_updateTimer->start(); }

void Realtime::update()
{
    const QStringList wanted = channels();
    if (wanted.isEmpty()) {
        m_retryTimer->stop();
        closeSocket();
        return;
    }
    // Compared as sets: the same channels in another order need no new connection.
    const bool sameChannels = QSet<QString>(wanted.begin(), wanted.end()) ==
        QSet<QString>(m_socketChannels.begin(), m_socketChannels.end());
    // Nothing to open while a socket exists (connecting or open), a retry is due, or the server
    // refused these same channels. After a drop m_socketChannels still holds the lost connection's
    // channels, so the pending wait is not cut short.
    if (sameChannels && (m_socket || m_retryTimer->isActive() || m_refused)) {
        // A subscription that joins channels the connection already carries is live at once.
        announceLive();
        return;
    }
    open(wanted);
}

void Realtime::open(const QStringList &channels)
{
    closeSocket();
    m_retryTimer->stop();
    if (channels.isEmpty())
        return;
    // Assigned after closeSocket(), which clears it. m_attempts and m_dropped are not reset here:
    // they carry over from attempt to attempt until a greeting arrives.
    m_socketChannels = channels;
    m_refused = false;
    m_turnedAway = false;
    QNetworkRequest request(realtimeUrl(m_client->endpoint(), m_client->projectId(), channels));
    if (m_client->hasSession())
        request.setRawHeader("Cookie", (m_client->sessionCookieName() + u'=' + m_client->session()).toUtf8());
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::connected, this, &Realtime::onConnected);
    // A connection that never came up ends in the unconnected state without a disconnected signal:
    // watching the state catches failed attempts and drops alike.
    connect(m_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this, &Realtime::onFrame);
    m_socket->open(request);
}

void Realtime::closeSocket()
{
    m_pingTimer->stop();
    endLive();
    if (!m_socket)
        return;
    // m_socket is emptied and the signals are cut before close(); otherwise the state change would
    // reach onDisconnected() and count as a drop. deleteLater() allows this to run from within one
    // of the socket's own signals.
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    // A close we asked for is no drop: nothing listens to the old socket any more.
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
    m_socketChannels.clear();
}

// Only the pings start here. The count of failed attempts waits for the greeting, so a server that
// accepts and then closes at once still makes the waits grow.
void Realtime::onConnected() { m_pingTimer->start(); }

void Realtime::onDisconnected()
{
    if (!m_socket)
        return;
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    m_pingTimer->stop();
    endLive();
    const bool refused = socket->closeCode() == kPolicyViolation;
    const QString reason = socket->closeReason();
    socket->disconnect(this);
    socket->deleteLater();
    if (m_refused)
        return; // already told by the error frame
    if (refused) {
        refuse(kPolicyViolation, reason);
        return;
    }
    // Also set when the very first attempt fails, so the greeting that finally arrives emits
    // reconnected() then too.
    m_dropped = true;
    ++m_attempts;
    // The exchange stands first so that the flag is cleared whatever the close code says.
    const bool full = std::exchange(m_turnedAway, false) || socket->closeCode() == kTryAgainLater;
    // The third failure in a row gives a step of 4000 ms (1000, 2000, 4000), and a spread of 0.5 a
    // wait of 3000 ms; from a full server the step is 20000 ms and the wait 15000 ms. The channels
    // are read when the wait ends, so changes made meanwhile are included.
    m_retryTimer->start(m_backoff.delay(m_attempts, full, m_spread()), [this] { open(channels()); });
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
        const QList<RealtimeSubscription *> receivers = m_subscriptions;
        for (RealtimeSubscription *subscription : receivers) {
            // The list is asked first: it compares the pointer without following it, so a
            // subscription destroyed by an earlier receiver is skipped.
            if (m_subscriptions.contains(subscription) && subscription->listensTo(message.channels))
                subscription->deliver(message);
        }
    } else if (type == QStringLiteral("connected")) {
        onGreeting(data);
    } else if (type == QStringLiteral("response")) {
        onResponse(data);
    } else if (type == QStringLiteral("error")) {
        // Other errors (a bad message, too many connections) leave the socket to the server's close.
        const int code = jsonInt(data, "code");
        if (code == kPolicyViolation)
            refuse(kPolicyViolation, jsonString(data, "message"));
        // Only noted here; the retry is scheduled by onDisconnected() once the socket closes.
        if (code == kTryAgainLater)
            m_turnedAway = true;
    }
}

void Realtime::onGreeting(const Json &data)
{
    m_attempts = 0;
    const QStringList confirmed = stringList(data, "channels");
    const bool hasUser = data.contains("user") && data["user"].is_object();
    // The greeting names no user although a session exists, so the cookie did not identify the
    // caller and the session is sent in a frame instead.
    const bool authenticating = !hasUser && m_client->hasSession();
    if (authenticating) {
        // Until the server knows the caller it sends nothing a member may read: live only after its answer.
        m_greetedChannels = confirmed;
        Json authentication{{"type", "authentication"}};
        authentication["data"] = Json{{"session", m_client->session().toStdString()}};
        send(authentication);
    }
    // Told before goLive(), so with the connection back a subscriber hears reconnected() first and
    // live() after it. The flag is cleared before the first receiver runs.
    if (std::exchange(m_dropped, false)) {
        const QList<RealtimeSubscription *> receivers = m_subscriptions;
        for (RealtimeSubscription *subscription : receivers) {
            if (m_subscriptions.contains(subscription))
                Q_EMIT subscription->reconnected();
        }
    }
    if (!authenticating)
        goLive(confirmed);
}

void Realtime::onResponse(const Json &data)
{
    // The type is checked before get<bool>(), which throws on a value that is not a boolean.
    const bool succeeded = data.contains("success") && data["success"].is_boolean() && data["success"].get<bool>();
    // Any other answer leaves the subscriptions not live. The greeted channels are used up, so a
    // repeated answer finds an empty list.
    if (jsonString(data, "to") == QStringLiteral("authentication") && succeeded)
        goLive(std::exchange(m_greetedChannels, {}));
}

void Realtime::goLive(const QStringList &channels)
{
    m_liveChannels = QSet<QString>(channels.begin(), channels.end());
    announceLive();
}

void Realtime::announceLive()
{
    // update() may call this before the greeting, when nothing is confirmed yet.
    if (m_liveChannels.isEmpty())
        return;
    // A receiver may close subscriptions (its own too) while it is told.
    const QList<RealtimeSubscription *> receivers = m_subscriptions;
    for (RealtimeSubscription *subscription : receivers) {
        // Those already live are skipped, so live() comes once per connection even when a later
        // subscription brings another round.
        if (!m_subscriptions.contains(subscription) || subscription->m_live)
            continue;
        const QStringList &wanted = subscription->channels();
        // Confirmed {a, b} covers a subscription to {a}, but not one to {a, c}.
        const bool covered = std::all_of(wanted.begin(), wanted.end(),
                                         [this](const QString &channel) { return m_liveChannels.contains(channel); });
        if (!covered)
            continue;
        // Set before the signal, so a receiver that asks isLive() gets true.
        subscription->m_live = true;
        Q_EMIT subscription->live();
    }
}

// Silent: no signal tells subscribers that they are no longer live.
void Realtime::endLive()
{
    m_liveChannels.clear();
    m_greetedChannels.clear();
    for (RealtimeSubscription *subscription : std::as_const(m_subscriptions))
        subscription->m_live = false;
}

void Realtime::refuse(int code, const QString &message)
{
    // A refusal can arrive twice, as an error frame and as the close code; subscribers hear of it
    // once. open() resets the flag.
    if (m_refused)
        return;
    m_refused = true;
    m_retryTimer->stop();
    const QList<RealtimeSubscription *> receivers = m_subscriptions;
    for (RealtimeSubscription *subscription : receivers) {
        if (m_subscriptions.contains(subscription))
            Q_EMIT subscription->failed(code, message);
    }
}

// A frame sent while not connected is dropped, not kept for later.
void Realtime::send(const Json &frame)
{
    if (isConnected())
        m_socket->sendTextMessage(dumpJsonString(frame));
}

} // namespace corvalind::appwrite
