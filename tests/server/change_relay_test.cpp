#include "notification_time.h"
#include "realtime_shop.h"

#include "server/realtime/change_relay.h"
#include "server/server_app.h"
#include "server/storage/postgres/pg_database.h"
#include "support/postgres_test.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <map>
#include <set>

namespace corvalind::testing {
namespace {

using server::ChangeEvent;
using server::ChangeHub;
using server::ChangeRelay;
using server::PgDatabase;
using namespace std::chrono_literals;

// A server as far as changes go: its hub, its relay, what its realtime side heard from the other servers and what
// its once-per-change work (function triggers) heard.
struct Instance
{
    Instance(const QString &uri, const ChangeRelay::Options &options)
        : relay(std::make_unique<ChangeRelay>(uri, hub, options))
    {
        hub.subscribe([this](const ChangeEvent &event) { relayed.push_back(event); }, ChangeHub::Origin::OtherServers);
        hub.subscribe([this](const ChangeEvent &event) { triggered.push_back(event); });
    }

    ChangeHub hub; // outlives the relay that listens to it
    std::unique_ptr<ChangeRelay> relay;
    std::vector<ChangeEvent> relayed;
    std::vector<ChangeEvent> triggered;
};

ChangeEvent change(ChangeEvent::Kind kind, const std::string &documentId, Json document)
{
    return {kind, "main", "jobs", documentId, std::move(document), {QStringLiteral("team-1"), QStringLiteral("t2")}};
}

std::vector<std::string> idsOf(const std::vector<ChangeEvent> &events)
{
    std::vector<std::string> ids;
    for (const ChangeEvent &event : events)
        ids.push_back(event.documentId);
    return ids;
}

class ChangeRelayTest : public PostgresTest
{
protected:
    std::unique_ptr<Instance> start(const ChangeRelay::Options &options = {}) const
    {
        return std::make_unique<Instance>(m_uri, options);
    }

    // Publishes `count` changes, numbered on from `first`, alternating between the two servers and letting their
    // relays write in between, so that the table holds both servers' changes interleaved.
    static std::vector<std::string> publishAlternately(Instance &one, Instance &other, int first, int count)
    {
        std::vector<std::string> published;
        for (int n = first; n < first + count; ++n) {
            const std::string id = "doc-" + std::to_string(n);
            (n % 2 == 0 ? one : other).hub.publish(change(ChangeEvent::Kind::Update, id, Json{{"n", n}}));
            published.push_back(id);
            if (n % 7 == 0)
                QCoreApplication::processEvents();
        }
        return published;
    }

    static std::vector<std::string> every(const std::vector<std::string> &ids, int parity)
    {
        std::vector<std::string> picked;
        for (const std::string &id : ids)
            if (std::stoi(id.substr(4)) % 2 == parity)
                picked.push_back(id);
        return picked;
    }
};

TEST_F(ChangeRelayTest, AChangeReachesTheOtherServersRealtimeSideOnlyWithinATenthOfASecond)
{
    auto shop = start();
    auto office = start();
    const ChangeEvent created = change(ChangeEvent::Kind::Create, "job-1", Json{{"title", "Display"}, {"price", 89.5}});
    // Ten of the database's own notifications where a busy machine makes those slow.
    const qint64 withinMs = std::max(kReachesWithinMs, 10 * notificationTakesMs(m_uri));
    QElapsedTimer clock;
    clock.start();
    shop->hub.publish(created);
    ASSERT_TRUE(waitUntil([&] { return !office->relayed.empty(); }));
    EXPECT_LT(clock.elapsed(), withinMs);

    ASSERT_EQ(office->relayed.size(), 1u);
    const ChangeEvent &arrived = office->relayed[0];
    EXPECT_EQ(arrived.kind, created.kind);
    EXPECT_EQ(arrived.databaseId, created.databaseId);
    EXPECT_EQ(arrived.collectionId, created.collectionId);
    EXPECT_EQ(arrived.documentId, created.documentId);
    EXPECT_EQ(arrived.document, created.document);
    EXPECT_EQ(arrived.readTeams, created.readTeams);
    // Function triggers run where the change was made, once.
    EXPECT_TRUE(office->triggered.empty());
    EXPECT_EQ(shop->triggered.size(), 1u);
    // A server does not hear its own change a second time.
    EXPECT_TRUE(shop->relayed.empty());

    for (const auto kind : {ChangeEvent::Kind::Update, ChangeEvent::Kind::Delete})
        office->hub.publish(change(kind, "job-1", Json{{"title", "Akku"}}));
    ASSERT_TRUE(waitUntil([&] { return shop->relayed.size() == 2; }));
    EXPECT_EQ(shop->relayed[0].kind, ChangeEvent::Kind::Update);
    EXPECT_EQ(shop->relayed[1].kind, ChangeEvent::Kind::Delete);
    EXPECT_EQ(office->relayed.size(), 1u);
}

TEST_F(ChangeRelayTest, ChangesOfBothSidesArriveOnceEachInCommitOrder)
{
    auto shop = start();
    auto office = start();
    auto observer = start(); // writes nothing: hears both sides
    const std::vector<std::string> published = publishAlternately(*shop, *office, 0, 200);

    ASSERT_TRUE(waitUntil([&] {
        return shop->relayed.size() >= 100 && office->relayed.size() >= 100 && observer->relayed.size() >= 200;
    }));
    QCoreApplication::processEvents(); // a change relayed twice would show now
    // Each server writes its changes in the order they were made; the other hears exactly those, in that order.
    EXPECT_EQ(idsOf(office->relayed), every(published, 0));
    EXPECT_EQ(idsOf(shop->relayed), every(published, 1));
    // Across servers the order is the order of the numbered rows, which is the order their writes committed in.
    PgDatabase db(m_uri);
    const server::PgResult rows = db.query("SELECT document_id FROM relayed_changes ORDER BY position");
    std::vector<std::string> committed;
    for (int row = 0; row < rows.rows(); ++row)
        committed.emplace_back(rows.utf8(row, 0));
    EXPECT_EQ(idsOf(observer->relayed), committed);
    EXPECT_EQ(std::set<std::string>(committed.begin(), committed.end()).size(), 200u);
    EXPECT_TRUE(observer->triggered.empty());
}

// A connection that breaks while its COMMIT is under way leaves the writer not knowing whether the write is in; it
// writes the changes again, and they stand in the table twice under new positions.
TEST_F(ChangeRelayTest, ChangesWrittenAgainAfterAnUncertainCommitAreHeardOnce)
{
    auto shop = start();
    auto office = start();
    for (const char *id : {"job-1", "job-2", "job-3"})
        shop->hub.publish(change(ChangeEvent::Kind::Update, id, Json{{"id", id}}));
    ASSERT_TRUE(waitUntil([&] { return office->relayed.size() == 3; }));

    PgDatabase db(m_uri);
    db.transaction([&] {
        const qint64 newest =
            db.query("UPDATE relayed_change_head SET newest = newest + 2 WHERE id = 1 RETURNING newest").integer(0, 0);
        db.query("INSERT INTO relayed_changes SELECT position + $1, origin, origin_number, kind, database_id, "
                 "collection_id, document_id, read_teams, document FROM relayed_changes WHERE position > $2",
                 {qint64(2), newest - 4});
        db.notify(QStringLiteral("corvalind_changes"), QString::number(newest));
    });
    shop->hub.publish(change(ChangeEvent::Kind::Delete, "job-3", Json{{"id", "job-3"}}));
    ASSERT_TRUE(waitUntil([&] { return office->relayed.size() >= 4; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(idsOf(office->relayed), (std::vector<std::string>{"job-1", "job-2", "job-3", "job-3"}));
    EXPECT_EQ(office->relayed.back().kind, ChangeEvent::Kind::Delete);
}

TEST_F(ChangeRelayTest, AServerThatStopsRelaysWhatItHadCommittedFirst)
{
    auto office = start();
    auto shop = start();
    shop->hub.publish(change(ChangeEvent::Kind::Create, "job-2", Json{{"title", "Akku"}}));
    shop.reset(); // before its event loop turned again
    ASSERT_TRUE(waitUntil([&] { return office->relayed.size() == 1; }));
    EXPECT_EQ(office->relayed[0].documentId, "job-2");
}

// A server on a thread of its own, so that two can write at the same moment.
class ServerThread
{
public:
    explicit ServerThread(const std::function<std::unique_ptr<Instance>()> &start)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        run([&] { m_instance = start(); }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        run([this] { m_instance.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    // Publishes changes named prefix-0, prefix-1, … on the server's own thread; returns at once.
    void publish(const std::string &prefix, int count)
    {
        run(
            [this, prefix, count] {
                for (int n = 0; n < count; ++n) {
                    m_instance->hub.publish(
                        change(ChangeEvent::Kind::Update, prefix + std::to_string(n), Json{{"n", n}}));
                    if (n % 5 == 0)
                        QCoreApplication::processEvents();
                }
            },
            Qt::QueuedConnection);
    }

private:
    void run(const std::function<void()> &work, Qt::ConnectionType type)
    {
        QMetaObject::invokeMethod(&m_context, work, type);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<Instance> m_instance;
};

// Numbers handed out to two writers at once are read in the order the writes committed: a reader that took
// a later number never passes over an earlier one committed after it.
TEST_F(ChangeRelayTest, ServersWritingAtTheSameTimeAreReadWithoutGapsInCommitOrder)
{
    auto observer = start();
    const auto startOne = [this] { return start(); };
    ServerThread shop(startOne);
    ServerThread office(startOne);
    constexpr int kEach = 300;
    shop.publish("s-", kEach);
    office.publish("o-", kEach);
    ASSERT_TRUE(waitUntil([&] { return observer->relayed.size() >= 2 * kEach; }));
    QCoreApplication::processEvents();

    PgDatabase db(m_uri);
    const server::PgResult rows = db.query("SELECT document_id FROM relayed_changes ORDER BY position");
    std::vector<std::string> committed;
    for (int row = 0; row < rows.rows(); ++row)
        committed.emplace_back(rows.utf8(row, 0));
    EXPECT_EQ(idsOf(observer->relayed), committed);
    // Each server's changes in the order it made them.
    std::map<char, int> nextOf;
    for (const std::string &id : idsOf(observer->relayed)) {
        EXPECT_EQ(std::stoi(id.substr(2)), nextOf[id[0]]) << id;
        nextOf[id[0]] = std::stoi(id.substr(2)) + 1;
    }
    EXPECT_EQ(nextOf['s'], kEach);
    EXPECT_EQ(nextOf['o'], kEach);
}

TEST_F(ChangeRelayTest, ADocumentLargerThanANotificationArrivesWhole)
{
    auto shop = start();
    auto office = start();
    std::string notes;
    while (notes.size() < 100'000)
        notes += "Gerät geprüft, Rückseite getauscht – \"OK\" \\ ✓\n";
    const Json document{{"$id", "job-9"}, {"notes", notes}, {"parts", Json::array({1, 2.5, nullptr, true})}};
    shop->hub.publish(change(ChangeEvent::Kind::Update, "job-9", document));
    ASSERT_TRUE(waitUntil([&] { return !office->relayed.empty(); }));
    EXPECT_EQ(dumpJson(office->relayed[0].document), dumpJson(document)); // keys in their order too
}

// A create carries the text it answered with instead of a document built from it.
TEST_F(ChangeRelayTest, AChangeHeldAsItsAnsweredTextArrivesWhole)
{
    auto shop = start();
    auto office = start();
    ChangeEvent created = change(ChangeEvent::Kind::Create, "job-7", Json());
    created.documentText = QByteArrayLiteral(R"({"$id":"job-7","title":"Kamera \"hinten\"","price":12.5})");
    shop->hub.publish(created);
    ASSERT_TRUE(waitUntil([&] { return !office->relayed.empty(); }));
    EXPECT_EQ(office->relayed[0].text(), created.documentText);
}

struct ClosedConnections
{
    const char *name;
    const char *which; // a condition on pg_stat_activity
};

// What another server's connection to the database does when its session is ended from outside, as a restart of
// PostgreSQL or a network failure would.
TEST_F(ChangeRelayTest, ClosedConnectionsAreOpenedAgainAndNothingIsLostOrRepeated)
{
    const std::vector<ClosedConnections> cases = {
        // The listeners were last busy reading changes.
        {"listeners", "query LIKE 'SELECT position%'"},
        {"listeners and writers", "application_name = 'corvalind-server'"},
    };
    ChangeRelay::Options options;
    options.reconnectDelay = 200ms;
    auto shop = start(options);
    auto office = start(options);
    PgDatabase admin(m_uri);
    std::vector<std::string> published = publishAlternately(*shop, *office, 0, 10);
    ASSERT_TRUE(waitUntil([&] { return shop->relayed.size() + office->relayed.size() == published.size(); }));
    int next = 10;
    for (const ClosedConnections &closed : cases) {
        SCOPED_TRACE(closed.name);
        const std::string ending = std::string("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname "
                                               "= current_database() AND pid <> pg_backend_pid() AND ") +
            closed.which;
        ASSERT_GE(admin.query(ending).rows(), 2);
        ASSERT_TRUE(waitUntil([&] {
            return admin
                       .query(std::string("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                          "AND pid <> pg_backend_pid() AND ") +
                              closed.which)
                       .integer(0, 0) == 0;
        }));
        // Announced while nobody listens: the reopened listeners find these by their numbers.
        const std::vector<std::string> more = publishAlternately(*shop, *office, next, 40);
        published.insert(published.end(), more.begin(), more.end());
        next += 40;
        ASSERT_TRUE(waitUntil([&] { return shop->relayed.size() + office->relayed.size() >= published.size(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(idsOf(office->relayed), every(published, 0));
        EXPECT_EQ(idsOf(shop->relayed), every(published, 1));
    }
}

TEST_F(ChangeRelayTest, OnlyTheNewestChangesAreKept)
{
    ChangeRelay::Options options;
    options.keptChanges = 150;
    auto shop = start(options);
    auto office = start(options);
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 100; ++n)
            shop->hub.publish(change(ChangeEvent::Kind::Create, "doc-" + std::to_string(round * 100 + n), Json{}));
        ASSERT_TRUE(waitUntil([&] { return office->relayed.size() == std::size_t(round + 1) * 100; }));
    }
    PgDatabase db(m_uri);
    const server::PgResult kept = db.query("SELECT count(*), min(position), max(position) FROM relayed_changes");
    EXPECT_EQ(kept.integer(0, 0), 150);
    EXPECT_EQ(kept.integer(0, 1), 151);
    EXPECT_EQ(kept.integer(0, 2), 300);
}

TEST_F(ChangeRelayTest, KeepingFewerChangesThanAreWrittenAtOnceIsRefused)
{
    ChangeRelay::Options options;
    options.keptChanges = 10;
    ChangeHub hub;
    EXPECT_THROW(ChangeRelay(m_uri, hub, options), std::invalid_argument);
}

// Another server's change reaches the realtime sockets of this one, whatever this server's own store is doing.
class RelayedRealtimeTest : public RealtimeShopTest
{
protected:
    void SetUp() override
    {
        if (const QString missing = PostgresCluster::unavailable(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        QString whyNot;
        PostgresCluster *cluster = PostgresCluster::shared(&whyNot);
        ASSERT_NE(cluster, nullptr) << whyNot.toStdString();
        const QString uri = cluster->createDatabase();
        m_relay = std::make_unique<ChangeRelay>(uri, m_server.backend().changes());
        m_other = std::make_unique<Instance>(uri, ChangeRelay::Options());
    }

    ChangeEvent condition(const std::string &id, const std::string &name) const
    {
        return {ChangeEvent::Kind::Create,
                m_shop.databaseId.toStdString(),
                backend_ids::collection::kConditions,
                id,
                Json{{"$id", id}, {"name", name}},
                {m_shop.teamId}};
    }

    std::unique_ptr<ChangeRelay> m_relay;
    std::unique_ptr<Instance> m_other;
};

TEST_F(RelayedRealtimeTest, AnotherServersChangeReachesTheSocketsOfThisOne)
{
    auto socket = openConditions(m_owner);
    ASSERT_EQ(socket->next().value("type", std::string()), "connected");
    m_other->hub.publish(condition("c-1", "Neu"));
    const Json event = socket->nextOfType("event");
    EXPECT_EQ(event["data"]["payload"]["name"], "Neu") << event.dump();
    EXPECT_EQ(event["data"]["events"][0],
              "databases." + m_shop.databaseId.toStdString() + ".collections." + backend_ids::collection::kConditions +
                  ".documents.c-1.create")
        << event.dump();
}

using RelayedChangeIntakeTest = RealtimeShopTest;

// A relayed change may arrive while this server's store is inside a transaction of its own; its rollback does not
// take back what another server committed.
TEST_F(RelayedChangeIntakeTest, AnotherServersChangeOutlivesTheRollbackOfThisServersTransaction)
{
    auto socket = openConditions(m_owner);
    ASSERT_EQ(socket->next().value("type", std::string()), "connected");
    server::CorvalindServer &backend = m_server.backend();
    const ChangeEvent event{ChangeEvent::Kind::Create,
                            m_shop.databaseId.toStdString(),
                            backend_ids::collection::kConditions,
                            "c-2",
                            Json{{"$id", "c-2"}, {"name", "Gebraucht"}},
                            {m_shop.teamId}};
    EXPECT_THROW(backend.database().transaction([&] {
        backend.changes().publishFromOtherServer(event);
        throw std::runtime_error("abgebrochen");
    }),
                 std::runtime_error);
    const Json frame = socket->nextOfType("event");
    ASSERT_FALSE(frame.is_null()) << "the relayed change was dropped with the rollback";
    EXPECT_EQ(frame["data"]["payload"]["name"], "Gebraucht") << frame.dump();
}

} // namespace
} // namespace corvalind::testing
