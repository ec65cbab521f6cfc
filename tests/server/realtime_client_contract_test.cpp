/*
 * Checks realtime delivery from end to end: one client writes documents through the database API
 * while others, subscribed to channels, collect what the server pushes to them. Each test
 * subscribes first, which waits for the socket, then writes, and then takes messages from a queue
 * in order of arrival. Covered are the events and payloads of create, update and delete, the
 * separation between shops, and a subscription that outlives a server restart. Client and test
 * share one thread, so messages come in only while a wait runs the event loop.
 */
#include "support/backend_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/realtime.h"
#include "server/realtime/event_names.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <deque>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace appwrite;

class RealtimeContract : public BackendSuite
{
protected:
    static QString channelOf(const TestShop &shop)
    {
        return QStringLiteral("databases.%1.collections.%2.documents").arg(shop.databaseId, QLatin1String(kConditions));
    }

    static Json createCondition(Client &client, const TestShop &shop, const char *name)
    {
        return await(Databases(client).createDocument(
            shop.databaseId, QLatin1String(kConditions), QStringLiteral("unique()"),
            Json{{"index", 3}, {"name", name}, {"storeID", shop.storeId.toStdString()}}));
    }

    // Keeps every message of a subscription from its start; next() hands them out in order.
    struct Collector
    {
        // The connected lambda keeps this, so a Collector must not move in memory; subscribe()
        // therefore hands it out in a unique_ptr.
        explicit Collector(std::unique_ptr<RealtimeSubscription> s)
            : subscription(std::move(s))
        {
            QObject::connect(subscription.get(), &RealtimeSubscription::message,
                             [this](const RealtimeMessage &message) { received.push_back(message); });
        }
        // Takes the oldest message, running the event loop for up to 5 s if there is none yet. On
        // timeout the result is a default-constructed message, so a caller fails in its comparison
        // instead of hanging.
        RealtimeMessage next()
        {
            const QDeadlineTimer deadline(5000);
            while (received.empty() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            if (received.empty())
                return {};
            RealtimeMessage message = received.front();
            received.pop_front();
            return message;
        }
        std::unique_ptr<RealtimeSubscription> subscription;
        std::deque<RealtimeMessage> received;
    };
    static std::unique_ptr<Collector> subscribe(Client &client, const QStringList &channels)
    {
        auto collector = std::make_unique<Collector>(client.realtime().subscribe(channels));
        settle(client);
        return collector;
    }

    // Lets the subscription's socket come up before anything is written.
    static void settle(Client &client)
    {
        const QDeadlineTimer deadline(5000);
        while (!client.realtime().isConnected() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        // Runs even if isConnected() held on entry, as it can for a client with an earlier
        // subscription, so a newly added channel also gets 100 ms of event handling before the
        // first write.
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
};

TEST_F(RealtimeContract, OneClientWritesAndAnotherReceivesEachChange)
{
    const TestShop &shop = world->shopA;
    auto collection = subscribe(*world->workerA, {channelOf(shop)});
    Databases writer(*world->ownerA);
    const Json created = createCondition(*world->ownerA, shop, "Rahmen verbogen");
    const QString id = jsonString(created, "$id");

    // Taken before the document's own channel is opened: the create event has been delivered by
    // then, which leaves only the update and the delete for the second subscription.
    const RealtimeMessage first = collection->next();
    auto single = subscribe(*world->workerA, {channelOf(shop) + u'.' + id});
    const Json updated = await(
        writer.updateDocument(shop.databaseId, QLatin1String(kConditions), id, Json{{"name", "Rahmen gerichtet"}}));
    await(writer.deleteDocument(shop.databaseId, QLatin1String(kConditions), id));

    struct Expected
    {
        const char *action;
        Json payload;
    };
    // A delete event carries the document as it last stood, so its payload is compared with the
    // result of the update.
    const Expected expected[] = {{"create", created}, {"update", updated}, {"delete", updated}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.action);
        // The create message has already left the queue. Comparing addresses works because e is a
        // reference into expected, not a copy.
        const RealtimeMessage message = &e == &expected[0] ? first : collection->next();
        EXPECT_EQ(message.events,
                  server::documentEventNames(shop.databaseId, QLatin1String(kConditions), id, QLatin1String(e.action)));
        EXPECT_EQ(message.payload, e.payload);
    }
    // The document's own channel carries the changes after it was opened.
    EXPECT_EQ(
        single->next().events.value(0),
        server::documentEventNames(shop.databaseId, QLatin1String(kConditions), id, QStringLiteral("update")).first());
    const RealtimeMessage deleted = single->next();
    EXPECT_EQ(
        deleted.events.value(0),
        server::documentEventNames(shop.databaseId, QLatin1String(kConditions), id, QStringLiteral("delete")).first());
    // Update and delete have both been taken, so anything left would be a duplicate or an event
    // that does not belong to this channel.
    EXPECT_TRUE(single->received.empty());
    EXPECT_EQ(jsonString(deleted.payload, "$id"), id);
}

TEST_F(RealtimeContract, NonMembersReceiveNothingOfAnotherShop)
{
    // Shop A is written before shop B, so an event leaking to this client would stand first in its
    // queue and next() would return "Nur für Nord".
    auto stranger = subscribe(*world->ownerB, {channelOf(world->shopA), channelOf(world->shopB)});
    auto loner = subscribe(*world->loner, {channelOf(world->shopA), QStringLiteral("documents")});
    createCondition(*world->ownerA, world->shopA, "Nur für Nord");
    createCondition(*world->ownerB, world->shopB, "Für Süd");
    // Events arrive in commit order: the first one B sees is its own shop's.
    EXPECT_EQ(jsonString(stranger->next().payload, "name"), QStringLiteral("Für Süd"));

    // An empty queue means little until an event had time to arrive. The witness shows that a
    // write to shop A is being delivered, and the 200 ms after it leave room for a stray message
    // to reach the loner.
    auto witness = subscribe(*world->ownerA, {channelOf(world->shopA)});
    createCondition(*world->ownerA, world->shopA, "Zeuge");
    EXPECT_EQ(jsonString(witness->next().payload, "name"), QStringLiteral("Zeuge"));
    QEventLoop pause;
    QTimer::singleShot(200, &pause, &QEventLoop::quit);
    pause.exec();
    EXPECT_TRUE(loner->received.empty());
}

TEST_F(RealtimeContract, SubscriptionComesBackAfterTheServerRestarts)
{
    auto collector = subscribe(*world->workerA, {channelOf(world->shopA)});
    bool reconnected = false;
    // Connected before the restart, so the signal cannot pass unnoticed.
    QObject::connect(collector->subscription.get(), &RealtimeSubscription::reconnected, [&] { reconnected = true; });
    world->server.restart();
    const QDeadlineTimer deadline(10000);
    while (!reconnected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Ends the test here on failure, as the write below is meant to reach a subscription that is
    // already back.
    ASSERT_TRUE(reconnected);
    createCondition(*world->ownerA, world->shopA, "Nach dem Neustart");
    EXPECT_EQ(jsonString(collector->next().payload, "name"), QStringLiteral("Nach dem Neustart"));
}

} // namespace
} // namespace corvalind::testing
