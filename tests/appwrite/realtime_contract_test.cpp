/*
 * Checks realtime subscriptions against the test server: who hears which change, how the socket
 * follows when subscriptions come and go, and what the client does after a restart or a refusal. A
 * test subscribes, attaches a Heard to collect the signals, and waits until the subscription is
 * live before it changes a document, since an earlier change may go unheard. The owner of shop A
 * makes the changes over the databases API, and other clients listen.
 */
#include "support/backend_fixture.h"
#include "support/wait_until.h"

#include "appwrite/databases.h"
#include "appwrite/realtime.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace corvalind::testing {
namespace {

using namespace appwrite;

// Collects what a subscription hears.
struct Heard
{
    // The connections capture this without a context object, so a Heard must stay in place,
    // neither copied nor moved, for as long as its subscription can emit.
    explicit Heard(RealtimeSubscription &subscription)
    {
        QObject::connect(&subscription, &RealtimeSubscription::message,
                         [this](const RealtimeMessage &m) { messages.push_back(m); });
        QObject::connect(&subscription, &RealtimeSubscription::reconnected, [this] { ++reconnects; });
        QObject::connect(&subscription, &RealtimeSubscription::failed,
                         [this](int code, const QString &) { failures.push_back(code); });
    }
    // Counts from the beginning and not from the call: waitFor(3) passes at once if three messages
    // are there already. Callers assert the result before they index into messages.
    bool waitFor(std::size_t count)
    {
        return waitUntil([&] { return messages.size() >= count; });
    }
    // A message can name its change in several events, and one with the suffix is enough. An index
    // past the end throws, as at() checks it.
    bool endsWith(std::size_t index, const QString &suffix) const
    {
        for (const QString &event : messages.at(index).events) {
            if (event.endsWith(suffix))
                return true;
        }
        return false;
    }
    std::vector<RealtimeMessage> messages;
    int reconnects = 0;
    // The codes in the order they came; the text that failed brings along is dropped.
    std::vector<int> failures;
};

class Live : public BackendSuite
{
protected:
    static QString channelOf(const TestShop &shop, const char *collection)
    {
        // Both places are filled by one arg call, so a percent sign in the database id could not
        // be taken for the second place.
        return QStringLiteral("databases.%1.collections.%2.documents")
            .arg(shop.databaseId, QString::fromLatin1(collection));
    }
    // Written by ownerA, so the listening worker hears a change that came from another client. The
    // index is the same each time; the tests tell the documents apart by name.
    Json createCondition(const char *name)
    {
        const Json data{{"name", name}, {"index", 1}};
        return await(Databases(*world->ownerA)
                         .createDocument(world->shopA.databaseId, QString::fromLatin1(kConditions),
                                         QStringLiteral("unique()"), data));
    }
    // Waits until the socket carries the subscription (nothing is replayed for earlier changes).
    static bool connected(Client &client)
    {
        return waitUntil([&] { return client.realtime().isConnected(); });
    }
    // Waits until the server carries every channel of each subscription for its caller.
    static bool live(std::initializer_list<const RealtimeSubscription *> subscriptions)
    {
        return waitUntil([&] {
            // For an empty list all_of is true, so live({}) would not wait at all.
            return std::all_of(subscriptions.begin(), subscriptions.end(),
                               [](const RealtimeSubscription *s) { return s->isLive(); });
        });
    }
};

TEST_F(Live, MemberHearsEveryChangeOfTheCollectionOtherShopsNothing)
{
    const QString channel = channelOf(world->shopA, kConditions);
    auto member = world->workerA->realtime().subscribe({channel});
    auto other = world->ownerB->realtime().subscribe({channel});
    Heard memberHeard(*member), otherHeard(*other);
    ASSERT_TRUE(connected(*world->workerA));
    ASSERT_TRUE(connected(*world->ownerB));
    // Waiting for ownerB too gives its silence a meaning: its subscription was live during all
    // three changes and still heard nothing.
    ASSERT_TRUE(live({member.get(), other.get()}));

    Databases db(*world->ownerA);
    const QString database = world->shopA.databaseId;
    const QString conditions = QString::fromLatin1(kConditions);
    const QString id = jsonString(createCondition("Riss"), "$id");
    const Json updated = await(db.updateDocument(database, conditions, id, Json{{"name", "Glasbruch"}}));
    await(db.deleteDocument(database, conditions, id));

    ASSERT_TRUE(memberHeard.waitFor(3));
    EXPECT_TRUE(memberHeard.endsWith(0, QStringLiteral(".create")));
    EXPECT_TRUE(memberHeard.endsWith(1, QStringLiteral(".update")));
    EXPECT_TRUE(memberHeard.endsWith(2, QStringLiteral(".delete")));
    EXPECT_TRUE(memberHeard.messages[1].channels.contains(channel));
    EXPECT_EQ(jsonString(memberHeard.messages[1].payload, "name"), QStringLiteral("Glasbruch"));
    EXPECT_EQ(jsonString(memberHeard.messages[2].payload, "$id"), id) << "a deletion carries the last state";
    EXPECT_EQ(jsonString(memberHeard.messages[2].payload, "name"), QStringLiteral("Glasbruch"));
    EXPECT_TRUE(otherHeard.messages.empty());
}

TEST_F(Live, OneSocketCarriesTheUnionAndEachSubscriptionHearsItsOwn)
{
    Client &client = *world->workerA;
    auto conditions = client.realtime().subscribe({channelOf(world->shopA, kConditions)});
    auto jobs = client.realtime().subscribe({channelOf(world->shopA, kJobs)});
    Heard conditionsHeard(*conditions), jobsHeard(*jobs);
    ASSERT_TRUE(connected(client));
    ASSERT_TRUE(live({conditions.get(), jobs.get()}));

    // The socket delivers in order: once the second change is heard, anything sent for the first has arrived too.
    createCondition("Kratzer");
    createCondition("Bruch");
    ASSERT_TRUE(conditionsHeard.waitFor(2));
    EXPECT_TRUE(jobsHeard.messages.empty());

    // Dropping one subscription reopens the socket with the rest; the rest keeps hearing, awaited by next().
    QSignalSpy reopened(conditions.get(), &RealtimeSubscription::live);
    // The spy is in place before the reset, so the live signal of the reopened socket cannot be
    // missed.
    jobs.reset();
    // isLive() alone could still be true from the old socket; only a fresh live signal shows that
    // the new one has taken over.
    ASSERT_TRUE(waitUntil([&] { return !reopened.isEmpty() && conditions->isLive(); }));
    ASSERT_TRUE(connected(client));
    // Taken before the change is made, so the message cannot pass before anyone awaits it.
    auto next = conditions->next();
    createCondition("Delle");
    const std::optional<RealtimeMessage> message = await(std::move(next));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(jsonString(message->payload, "name"), QStringLiteral("Delle"));
}

TEST_F(Live, AfterTheServerWasGoneTheSubscriberIsToldAndHearsAgain)
{
    Client &client = *world->workerA;
    auto subscription = client.realtime().subscribe({channelOf(world->shopA, kConditions)});
    Heard heard(*subscription);
    ASSERT_TRUE(connected(client));
    world->server.restart();
    ASSERT_TRUE(waitUntil([&] { return heard.reconnects == 1; }));
    // The reconnect alone is not enough: the server must carry the channel again before the next
    // change, or that change may go unheard.
    ASSERT_TRUE(live({subscription.get()}));
    createCondition("Sprung");
    ASSERT_TRUE(heard.waitFor(1));
    EXPECT_EQ(jsonString(heard.messages[0].payload, "name"), QStringLiteral("Sprung"));
    // A server that goes away is a lost connection and not a refusal, so failed must stay silent.
    EXPECT_TRUE(heard.failures.empty());
}

TEST_F(Live, RefusedConnectionIsNotRetried)
{
    // Only the project id differs from the working settings, so the refusal can be put down to it.
    ClientSettings wrongProject = settings();
    wrongProject.projectId = QStringLiteral("someone-else");
    Client client(wrongProject);
    auto subscription = client.realtime().subscribe({QStringLiteral("documents")});
    Heard heard(*subscription);
    ASSERT_TRUE(waitUntil([&] { return !heard.failures.empty(); }));
    // 1008 is the WebSocket close code for a policy violation; the client takes it as final.
    EXPECT_EQ(heard.failures, std::vector<int>{1008});
    // Nothing can announce that no retry comes: a retry would have come after 1 s, and a busy machine only makes it
    // later, never a correct client fail here.
    constexpr int kRetryMs = 1500;
    QTest::qWait(kRetryMs);
    // A retry would be refused in the same way and add a second code.
    EXPECT_EQ(heard.failures.size(), 1u);
    EXPECT_FALSE(client.realtime().isConnected());
    // The final refusal is not counted as a failed attempt, in line with no retry being due.
    EXPECT_EQ(client.realtime().failedAttempts(), 0);
}

} // namespace
} // namespace corvalind::testing
