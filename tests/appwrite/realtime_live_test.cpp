// When a subscription is live: from the moment the server carries its channels for the signed-in caller, a change
// is heard; before it, it may not be. Against the local server, and (for the greeting that leaves the caller to a
// separate authentication, which the local server never sends to a client holding a valid session) against a
// stand-in socket that greets that way.

#include "support/backend_fixture.h"
#include "support/wait_until.h"

#include "appwrite/databases.h"
#include "appwrite/realtime.h"
#include "server/server_app.h"

#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace corvalind::testing {
namespace {

using namespace appwrite;
using namespace Qt::StringLiterals;

// What one subscription was told, in order: "live", "reconnected", "message".
struct Told
{
    explicit Told(RealtimeSubscription &subscription)
    {
        QObject::connect(&subscription, &RealtimeSubscription::live, [this] { signals << u"live"_s; });
        QObject::connect(&subscription, &RealtimeSubscription::reconnected, [this] { signals << u"reconnected"_s; });
        QObject::connect(&subscription, &RealtimeSubscription::message,
                         [this](const RealtimeMessage &) { signals << u"message"_s; });
    }
    qsizetype count(const QString &signal) const { return signals.count(signal); }
    bool waitFor(const QString &signal, qsizetype times = 1)
    {
        return waitUntil([&] { return count(signal) >= times; });
    }
    QStringList signals;
};

class RealtimeLive : public BackendSuite
{
protected:
    static QString channelOf(const char *collection)
    {
        return u"databases.%1.collections.%2.documents"_s.arg(world->shopA.databaseId, QString::fromLatin1(collection));
    }
    static void createCondition(const char *name)
    {
        const Json data{{"name", name}, {"index", 1}};
        await(Databases(*world->ownerA)
                  .createDocument(world->shopA.databaseId, QString::fromLatin1(kConditions), u"unique()"_s, data));
    }
};

TEST_F(RealtimeLive, AChangeMadeTheMomentTheSubscriptionIsLiveIsHeard)
{
    auto subscription = world->workerA->realtime().subscribe({channelOf(kConditions)});
    Told told(*subscription);
    EXPECT_FALSE(subscription->isLive()); // nothing is carried before the server greeted
    ASSERT_TRUE(told.waitFor(u"live"_s));
    EXPECT_TRUE(subscription->isLive());
    // No wait after the signal: the server carries the channel from its greeting on.
    createCondition("Haarriss");
    ASSERT_TRUE(told.waitFor(u"message"_s));
    EXPECT_EQ(told.signals, QStringList({u"live"_s, u"message"_s}));
}

TEST_F(RealtimeLive, EveryNewConnectionMakesTheSubscriptionsLiveAgain)
{
    Realtime &realtime = world->workerA->realtime();
    auto conditions = realtime.subscribe({channelOf(kConditions)});
    Told conditionsTold(*conditions);
    ASSERT_TRUE(conditionsTold.waitFor(u"live"_s));

    // A new channel replaces the connection: what changed meanwhile was not carried, so both are told.
    auto jobs = realtime.subscribe({channelOf(kJobs)});
    Told jobsTold(*jobs);
    ASSERT_TRUE(jobsTold.waitFor(u"live"_s));
    ASSERT_TRUE(conditionsTold.waitFor(u"live"_s, 2));

    // A subscription on a channel the connection carries already is live without a new connection.
    auto second = realtime.subscribe({channelOf(kConditions)});
    Told secondTold(*second);
    ASSERT_TRUE(secondTold.waitFor(u"live"_s));
    EXPECT_TRUE(second->isLive());
    // A change heard on it proves the connection stayed: a new one would have greeted (and told "live") first.
    createCondition("Kratzer");
    ASSERT_TRUE(secondTold.waitFor(u"message"_s));
    EXPECT_EQ(conditionsTold.count(u"live"_s), 2);
    EXPECT_EQ(jobsTold.count(u"live"_s), 1);

    // Dropping one replaces the connection again: the rest is told once more.
    jobs.reset();
    ASSERT_TRUE(conditionsTold.waitFor(u"live"_s, 3));
    ASSERT_TRUE(secondTold.waitFor(u"live"_s, 2));
    createCondition("Delle");
    ASSERT_TRUE(secondTold.waitFor(u"message"_s, 2));
    EXPECT_FALSE(jobs);
}

TEST_F(RealtimeLive, AfterTheServerWasGoneLiveFollowsTheReconnect)
{
    auto subscription = world->workerA->realtime().subscribe({channelOf(kConditions)});
    Told told(*subscription);
    ASSERT_TRUE(told.waitFor(u"live"_s));
    world->server.restart();
    ASSERT_TRUE(told.waitFor(u"live"_s, 2));
    EXPECT_EQ(told.signals, QStringList({u"live"_s, u"reconnected"_s, u"live"_s}));
    createCondition("Sprung");
    ASSERT_TRUE(told.waitFor(u"message"_s));
}

TEST_F(RealtimeLive, NeverLiveWhenTheServerDoesNotAcceptTheCaller)
{
    struct Case
    {
        const char *name;
        ClientSettings settings;
        QString session;
    };
    ClientSettings wrongProject = settings();
    wrongProject.projectId = u"someone-else"_s;
    // The server greets without a user, the client then authenticates and is refused.
    const std::vector<Case> cases = {{"refused connection", wrongProject, QString()},
                                     {"session the server does not know", settings(), u"kein-gueltiger-schluessel"_s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Client client(c.settings);
        if (!c.session.isEmpty())
            client.setSession(c.session);
        auto subscription = client.realtime().subscribe({channelOf(kConditions)});
        Told told(*subscription);
        // Nothing announces that the caller stays unknown (the refused session is only answered by an error frame
        // the client ignores): the time is what a wrong "live" would have needed, and a busy machine can only make
        // it later, never a correct client fail here.
        constexpr int kWrongLiveMs = 1500;
        QTest::qWait(kWrongLiveMs);
        EXPECT_EQ(told.count(u"live"_s), 0);
        EXPECT_FALSE(subscription->isLive());
    }
}

// A socket that greets without a user and confirms a later authentication only when told to.
class GreetingStandIn
{
public:
    explicit GreetingStandIn(QStringList channels)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this, channels] {
            m_socket.reset(m_server.nextPendingConnection());
            QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived,
                             [this](const QString &text) { received << text; });
            Json greeting{{"type", "connected"}, {"data", {{"channels", Json::array()}, {"user", nullptr}}}};
            for (const QString &channel : channels)
                greeting["data"]["channels"].push_back(channel.toStdString());
            m_socket->sendTextMessage(dumpJsonString(greeting));
        });
    }
    // Ordered behind what was sent before: once the client heard it, it has handled everything before it.
    void sendEvent(const QString &channel)
    {
        const Json data{{"events", Json::array({"documents.create"})},
                        {"channels", Json::array({channel.toStdString()})},
                        {"timestamp", "2026-01-01T00:00:00.000+00:00"},
                        {"payload", Json::object()}};
        m_socket->sendTextMessage(dumpJsonString(Json{{"type", "event"}, {"data", data}}));
    }
    QString endpoint() const { return u"http://127.0.0.1:%1/v1"_s.arg(m_server.serverPort()); }
    void confirmAuthentication(bool success)
    {
        const Json data{{"to", "authentication"}, {"success", success}, {"user", Json{{"$id", "u1"}}}};
        m_socket->sendTextMessage(dumpJsonString(Json{{"type", "response"}, {"data", data}}));
    }

    QStringList received;

private:
    QWebSocketServer m_server{u"stand-in"_s, QWebSocketServer::NonSecureMode};
    std::unique_ptr<QWebSocket> m_socket; // the client's only connection; a new one would replace it
};

TEST(RealtimeGreeting, LiveOnlyOnceTheSeparateAuthenticationWasConfirmed)
{
    for (const bool success : {false, true}) {
        SCOPED_TRACE(success ? "confirmed" : "refused");
        GreetingStandIn standIn({u"documents"_s});
        ClientSettings clientSettings;
        clientSettings.endpoint = standIn.endpoint();
        Client client(clientSettings);
        client.setSession(u"sitzung-1"_s);
        auto subscription = client.realtime().subscribe({u"documents"_s});
        Told told(*subscription);
        ASSERT_TRUE(waitUntil([&] { return !standIn.received.isEmpty(); }));
        EXPECT_TRUE(standIn.received.first().contains(u"sitzung-1"_s)); // the authentication message
        // The client answers the greeting in the turn that handles it: the greeting is handled.
        EXPECT_FALSE(subscription->isLive()); // greeted, but the server does not know the caller yet

        standIn.confirmAuthentication(success);
        standIn.sendEvent(u"documents"_s);
        ASSERT_TRUE(told.waitFor(u"message"_s));
        EXPECT_EQ(told.count(u"live"_s), success ? 1 : 0);
        EXPECT_EQ(subscription->isLive(), success);
    }
}

TEST(RealtimeGreeting, LiveOnlyForSubscriptionsWhoseChannelsTheGreetingConfirms)
{
    GreetingStandIn standIn({u"a"_s});
    ClientSettings clientSettings;
    clientSettings.endpoint = standIn.endpoint();
    Client guest(clientSettings); // no session: nothing to authenticate
    auto covered = guest.realtime().subscribe({u"a"_s});
    auto partly = guest.realtime().subscribe({u"a"_s, u"b"_s});
    Told coveredTold(*covered), partlyTold(*partly);
    ASSERT_TRUE(coveredTold.waitFor(u"live"_s));
    standIn.sendEvent(u"a"_s);
    ASSERT_TRUE(partlyTold.waitFor(u"message"_s));
    EXPECT_EQ(partlyTold.count(u"live"_s), 0);
    EXPECT_FALSE(partly->isLive());
    EXPECT_TRUE(standIn.received.isEmpty()); // a guest sends no authentication
}

// The wait before the next attempt, kept by hand: the test reads each wait and lets it run out at once.
class HandTimer final : public RetryTimer
{
public:
    explicit HandTimer(std::vector<std::chrono::milliseconds> &waits)
        : m_waits(waits)
    { }
    void start(std::chrono::milliseconds wait, std::function<void()> due) override
    {
        m_waits.push_back(wait);
        m_due = std::move(due);
    }
    void stop() override { m_due = nullptr; }
    bool isActive() const override { return bool(m_due); }
    void runOut() { std::exchange(m_due, nullptr)(); }

private:
    std::vector<std::chrono::milliseconds> &m_waits;
    std::function<void()> m_due;
};

struct RetryCase
{
    const char *name;
    bool serverFull; // else nobody listens at the address
    std::vector<int> waitsMs; // the top of each range: the test's spread is 1
};

class RealtimeRetry : public ::testing::TestWithParam<RetryCase>
{ };

// The client tries again later and later, up to the cap: after a server's "full" from a longer first wait than after
// a connection that failed. Once the server has room, the next attempt connects and the count starts anew.
TEST_P(RealtimeRetry, WaitsGrowToTheCapAndTheFirstWaitTellsAFullServerFromABrokenConnection)
{
    const RetryCase &retryCase = GetParam();
    TestServer server;
    server.backend().close();
    server.backend().setRealtimeLimits(server::RealtimeLimits{1, 16, std::chrono::hours(1)});
    ASSERT_EQ(server.backend().listen(QHostAddress::LocalHost, server.port()), server.port());
    QString endpoint = server.endpoint();
    if (!retryCase.serverFull) {
        QTcpServer probe; // a port nobody listens on once the probe is gone
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        endpoint = u"http://127.0.0.1:%1/v1"_s.arg(probe.serverPort());
    }
    ClientSettings holderSettings = server.clientSettings();
    Client holder(holderSettings); // a guest that takes the server's one place
    auto held = holder.realtime().subscribe({u"account"_s});
    Told heldTold(*held);
    ASSERT_TRUE(heldTold.waitFor(u"live"_s));

    ClientSettings settings = server.clientSettings();
    settings.endpoint = endpoint;
    Client client(settings);
    std::vector<std::chrono::milliseconds> waits;
    auto timer = std::make_unique<HandTimer>(waits);
    HandTimer *hand = timer.get();
    client.realtime().setRetryTimer(std::move(timer), [] { return 1.0; });
    auto subscription = client.realtime().subscribe({u"account"_s});
    for (std::size_t attempt = 0; attempt < retryCase.waitsMs.size(); ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return hand->isActive(); })) << "attempt " << attempt + 1 << " never ended";
        if (attempt + 1 < retryCase.waitsMs.size())
            hand->runOut();
    }
    std::vector<int> waited;
    for (const std::chrono::milliseconds wait : waits)
        waited.push_back(int(wait.count()));
    EXPECT_EQ(waited, retryCase.waitsMs);
    EXPECT_EQ(client.realtime().failedAttempts(), int(retryCase.waitsMs.size()));

    if (retryCase.serverFull) {
        held.reset(); // the place comes free
        ASSERT_TRUE(waitUntil([&] { return server.backend().realtime().connectionCount() == 0; }));
        Told told(*subscription);
        hand->runOut();
        ASSERT_TRUE(told.waitFor(u"live"_s));
        EXPECT_EQ(client.realtime().failedAttempts(), 0);
        EXPECT_FALSE(hand->isActive());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RealtimeRetry,
    ::testing::Values(RetryCase{"ServerFull", true, {5'000, 10'000, 20'000, 40'000, 60'000, 60'000}},
                      RetryCase{"NobodyListens", false, {1'000, 2'000, 4'000, 8'000, 16'000, 32'000, 60'000, 60'000}}),
    [](const ::testing::TestParamInfo<RetryCase> &retry) { return std::string(retry.param.name); });

} // namespace
} // namespace corvalind::testing
