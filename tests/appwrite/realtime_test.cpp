/*
 * Checks the realtime client with no server behind it: the WebSocket address, the pause between
 * reconnects, the reading of an event frame, and how subscriptions share one Realtime. The first
 * three are plain calls on fixed values. The fixture tests take the Realtime of a fresh Client
 * whose endpoint nothing listens on, so what they see comes from client state alone. There,
 * closing or destroying a subscription gives up its channels and ends its waiting next().
 */
#include "appwrite/client.h"
#include "appwrite/realtime.h"

#include <QTcpServer>
#include <QTest>

#include "support/await_task.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::appwrite;

namespace {

TEST(RealtimeUrl, CarriesProjectAndEveryChannel)
{
    // The scheme follows the endpoint's, http to ws and https to wss, and each channel repeats the
    // key channels[] with its brackets percent-encoded.
    EXPECT_EQ(realtimeUrl(QStringLiteral("http://127.0.0.1:8080/v1"), QStringLiteral("p1"),
                          {QStringLiteral("account"), QStringLiteral("databases.d.collections.c.documents")})
                  .toEncoded(),
              "ws://127.0.0.1:8080/v1/realtime?project=p1&channels%5B%5D=account"
              "&channels%5B%5D=databases.d.collections.c.documents");
    // Without channels the key is left out altogether, not sent empty.
    EXPECT_EQ(realtimeUrl(QStringLiteral("https://backend.example/v1"), QStringLiteral("p1"), {}).toEncoded(),
              "wss://backend.example/v1/realtime?project=p1");
}

TEST(RealtimeReconnect, WaitsLongerTheMoreAttemptsFailed)
{
    // The pairs stand on both sides of each step: attempt 5 still waits 1000 ms and 6 already
    // 5000, likewise 15/16 and 100/101. Attempt 5000 shows that the pause stays at 60000.
    const std::vector<std::pair<int, int>> table{{1, 1000},   {5, 1000},    {6, 5000},    {15, 5000},
                                                 {16, 10000}, {100, 10000}, {101, 60000}, {5000, 60000}};
    for (const auto &[attempt, delay] : table)
        EXPECT_EQ(realtimeReconnectDelayMs(attempt), delay) << attempt;
}

TEST(RealtimeMessage, ReadsEventFrameDataAndIgnoresUnknownFields)
{
    const Json data = parseJson(QByteArray(
        R"({"events":["databases.d.collections.c.documents.x.delete","databases.*"],"channels":["documents"],)"
        R"("timestamp":"2024-10-17T08:00:00.123+00:00","payload":{"z":1,"$id":"x","a":{"y":2,"b":3}},"extra":true})"));
    const RealtimeMessage message = RealtimeMessage::fromJson(data);
    EXPECT_EQ(
        message.events,
        QStringList({QStringLiteral("databases.d.collections.c.documents.x.delete"), QStringLiteral("databases.*")}));
    EXPECT_EQ(message.channels, QStringList{QStringLiteral("documents")});
    EXPECT_EQ(message.timestamp, QStringLiteral("2024-10-17T08:00:00.123+00:00"));
    // Compared as text so that key order counts: z, $id, a must come out as they came in, where
    // sorted keys would put $id first.
    EXPECT_EQ(dumpJson(message.payload), QByteArray(R"({"z":1,"$id":"x","a":{"y":2,"b":3}})"));
}

class RealtimeChannels : public ::testing::Test
{
protected:
    // Listening without a port number lets the system pick a free one. The probe closes when it
    // goes out of scope, so the returned address names a port that was just released and
    // connecting there is refused.
    static QString closedEndpoint()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QStringLiteral("http://127.0.0.1:%1/v1").arg(probe.serverPort());
    }
    static ClientSettings settings()
    {
        ClientSettings result;
        result.endpoint = closedEndpoint();
        return result;
    }
    // Built anew for each test, so no channels or failed attempts carry over from one to the next.
    Client m_client{settings()};
};

TEST_F(RealtimeChannels, ConnectionCarriesTheUnionOfOpenSubscriptions)
{
    Realtime &realtime = m_client.realtime();
    auto first = realtime.subscribe({QStringLiteral("a"), QStringLiteral("b")});
    auto second = realtime.subscribe({QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(realtime.channels(), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    first->close();
    // "b" stays because the second subscription still holds it; only "a" had no other holder.
    EXPECT_EQ(realtime.channels(), QStringList({QStringLiteral("b"), QStringLiteral("c")}));
    // Destroying a subscription without close() must release its channels too.
    second.reset();
    EXPECT_TRUE(realtime.channels().isEmpty());
}

TEST_F(RealtimeChannels, NextEndsOnceTheSubscriptionCloses)
{
    auto subscription = m_client.realtime().subscribe({QStringLiteral("account")});
    // Taken before the close, so this covers a reader already waiting; the call after the close
    // covers one that comes too late.
    auto pending = subscription->next();
    bool closedSignal = false;
    QObject::connect(subscription.get(), &RealtimeSubscription::closed, [&] { closedSignal = true; });
    subscription->close();
    // No event loop runs between close() and this line, so the signal has to be emitted within
    // close() itself.
    EXPECT_TRUE(closedSignal);
    EXPECT_EQ(corvalind::testing::await(std::move(pending)), std::nullopt);
    EXPECT_EQ(corvalind::testing::await(subscription->next()), std::nullopt);
}

TEST_F(RealtimeChannels, ReceiverMayDropTheSubscriptionWhenToldItClosed)
{
    auto subscription = m_client.realtime().subscribe({QStringLiteral("account")});
    auto waiting = subscription->next();
    // The receiver destroys the sender while close() is still on the stack, so close() must not
    // touch the subscription after emitting.
    QObject::connect(subscription.get(), &RealtimeSubscription::closed, [&] { subscription.reset(); });
    subscription->close();
    EXPECT_EQ(subscription, nullptr);
    // The waiting task outlives its subscription and still has to end with nullopt.
    EXPECT_EQ(corvalind::testing::await(std::move(waiting)), std::nullopt);
    EXPECT_TRUE(m_client.realtime().channels().isEmpty());
}

TEST_F(RealtimeChannels, KeepsTryingWhileTheServerIsUnreachable)
{
    auto subscription = m_client.realtime().subscribe({QStringLiteral("account")});
    bool refused = false;
    QObject::connect(subscription.get(), &RealtimeSubscription::failed, [&] { refused = true; });
    // A second failure can only come from a retry after the first, so two are enough to show that
    // it keeps trying.
    ASSERT_TRUE(corvalind::testing::waitUntil([&] { return m_client.realtime().failedAttempts() >= 2; }));
    EXPECT_GE(m_client.realtime().failedAttempts(), 2);
    EXPECT_FALSE(m_client.realtime().isConnected());
    // An unreachable server counts as a failed attempt but must not reach the subscription as
    // failed.
    EXPECT_FALSE(refused);
}

} // namespace
