#include "raw_socket.h"
#include "world.h"

#include "server/server_app.h"
#include "server/storage/document_store.h"
#include "server/storage/reader_pool.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <memory>

namespace corvalind::testing {
namespace {

Json q(const char *method, const char *attribute, Json values)
{
    return Json{{"method", method}, {"attribute", attribute}, {"values", std::move(values)}};
}
Json q(const char *method, Json values) { return Json{{"method", method}, {"values", std::move(values)}}; }

// Reads run in parallel on reader connections; each answers from one committed state, even while a write
// commits in between, and a read sent after a write's answer sees it.
TEST(ConcurrentReads, ParallelReadsAroundAWriteSeeOneCommittedState)
{
    World world;
    const QString jobs = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kJobs));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(world.http
                      .call("POST", jobs, world.ownerA,
                            Json{{"documentId", "unique()"}, {"data", {{"modell", "Serie"}, {"pin", i}}}})
                      .status,
                  201);

    const QString list = world.server.endpoint() + jobs +
        RawHttp::queryString({q("equal", "modell", {"serie"}), q("limit", {100})});
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    std::vector<QNetworkReply *> replies;
    const auto sendReads = [&] {
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<QNetworkAccessManager>());
            for (int j = 0; j < 6; ++j) {
                QNetworkRequest request{QUrl(list, QUrl::StrictMode)};
                request.setRawHeader("X-Appwrite-Project", world.server.projectId().toUtf8());
                request.setRawHeader("X-Appwrite-Session", world.workerA.toUtf8());
                replies.push_back(clients.back()->get(request));
            }
        }
    };
    sendReads();
    // Five more of the series between two waves of reads.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(world.http
                      .call("POST", jobs, world.ownerA,
                            Json{{"documentId", "unique()"}, {"data", {{"modell", "Serie"}, {"pin", 100 + i}}}})
                      .status,
                  201);
    const RawReply afterWrite = world.http.call("GET", jobs + RawHttp::queryString({q("equal", "modell", {"serie"})}),
                                                world.workerA);
    ASSERT_EQ(afterWrite.status, 200);
    EXPECT_EQ(afterWrite.json()["total"], 45) << "a read after the write's answer sees it";
    sendReads();

    for (QNetworkReply *reply : replies) {
        QCoro::waitFor([](QNetworkReply *r) -> QCoro::Task<void> {
            if (!r->isFinished())
                co_await r;
        }(reply));
        ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const Json page = parseJson(reply->readAll());
        const qint64 total = page["total"].get<qint64>();
        EXPECT_TRUE(total >= 40 && total <= 45) << total;
        EXPECT_EQ(qint64(page["documents"].size()), total) << "page and total from the same state";
        for (const auto &document : page["documents"])
            EXPECT_EQ(document["modell"], "Serie");
    }
}

// Many clients at once, each writing its own job and reading it back on the same connection (pipelined, so the
// reads meet the other clients' reads in one turn of the server): every answer comes in the order asked, and
// every read shows the write sent before it, whichever thread reads it.
TEST(ConcurrentReads, EachClientsReadsAfterItsWriteSeeItWhileManyReadAtOnce)
{
    World world;
    const QString jobs = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kJobs));
    constexpr int kClients = 16;
    std::vector<QByteArray> paths;
    for (int i = 0; i < kClients; ++i) {
        const RawReply created = world.http.call(
            "POST", jobs, world.ownerA, Json{{"documentId", "unique()"}, {"data", {{"modell", "Serie"}, {"pin", -1}}}});
        ASSERT_EQ(created.status, 201);
        paths.push_back(
            QStringLiteral("/v1%1/%2").arg(jobs, toQString(created.json()["$id"].get<std::string>())).toUtf8());
    }
    const QByteArray headers = "X-Appwrite-Project: " + world.server.projectId().toUtf8() +
        "\r\nX-Appwrite-Session: " + world.ownerA.toUtf8() + "\r\n";
    std::vector<std::unique_ptr<RawSocket>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<RawSocket>(world.server.port()));

    for (int round = 0; round < 25; ++round) {
        for (int i = 0; i < kClients; ++i) {
            const QByteArray body = dumpJson(Json{{"data", {{"pin", round * 100 + i}}}});
            const QByteArray get = rawRequest("GET", paths[std::size_t(i)], headers);
            clients[std::size_t(i)]->send(
                get + rawRequest("PATCH", paths[std::size_t(i)], headers + "Content-Type: application/json\r\n", body) +
                get + get);
        }
        for (int i = 0; i < kClients; ++i) {
            const int pin = round * 100 + i;
            const int before = round == 0 ? -1 : pin - 100;
            int answer = 0;
            for (const int expected : {before, pin, pin, pin}) {
                const auto response = clients[std::size_t(i)]->readResponse();
                ASSERT_TRUE(response) << "client " << i << ", answer " << answer << " of round " << round;
                ASSERT_EQ(response->status, 200) << response->body.toStdString();
                EXPECT_EQ(response->json()["pin"], expected)
                    << "client " << i << ", answer " << answer << " of round " << round;
                ++answer;
            }
        }
    }
}

TEST(SearchMethod, RefusedOnKeysWithoutAFulltextIndex)
{
    World world;
    const QString jobs = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kJobs));
    struct Case
    {
        Json query;
        std::string message;
    };
    const Case cases[] = {
        {q("search", "manufacturer", {"apple"}),
         R"(Invalid query: Searching by attribute "manufacturer" requires a fulltext index.)"},
        {q("search", "usedParts", {"p1"}),
         R"(Invalid query: Searching by attribute "usedParts" requires a fulltext index.)"},
        {q("search", "nirgends", {"x"}), "Invalid query: Attribute not found in schema: nirgends"},
        {q("search", "modell", {"a", "b"}), "Invalid query: search queries require exactly 1 value."},
    };
    for (const Case &test : cases) {
        const RawReply reply = world.http.call("GET", jobs + RawHttp::queryString({test.query}), world.ownerA);
        EXPECT_EQ(reply.status, 400) << test.query.dump();
        EXPECT_EQ(reply.type(), "general_query_invalid");
        EXPECT_EQ(reply.json()["message"], test.message);
    }
}

// A list's queries are read once and kept: the same queries asked of another collection are read for that one (an
// attribute it lacks refused), and queries that are refused are refused each time they come.
TEST(ListQueries, AreReadForTheCollectionTheyAreAskedOf)
{
    World world;
    const QString jobs = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kJobs));
    const QString conditions = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kConditions));
    ASSERT_EQ(
        world.http.call("POST", jobs, world.ownerA, Json{{"documentId", "unique()"}, {"data", {{"modell", "Serie"}}}})
            .status,
        201);
    const QString byModel = RawHttp::queryString({q("equal", "modell", {"serie"}), q("limit", {10})});
    const QString refused = RawHttp::queryString({q("equal", "modell", {7})});
    const struct
    {
        QString path;
        int status;
        std::string message; // of a refusal
    } cases[] = {
        {jobs + byModel, 200, {}}, {conditions + byModel, 400, "Invalid query: Attribute not found in schema: modell"},
        {jobs + byModel, 200, {}}, {jobs + refused, 400, {}},
        {jobs + refused, 400, {}},
    };
    for (const auto &read : cases) {
        const RawReply reply = world.http.call("GET", read.path, world.ownerA);
        ASSERT_EQ(reply.status, read.status) << read.path.toStdString();
        if (read.status == 200) {
            EXPECT_EQ(reply.json()["total"], 1) << read.path.toStdString();
        } else {
            EXPECT_EQ(reply.type(), "general_query_invalid") << read.path.toStdString();
            if (!read.message.empty()) {
                EXPECT_EQ(reply.json()["message"], read.message) << read.path.toStdString();
            }
        }
    }
}

// The answer to a create is made from what was written, not read back: it must be the very document a read
// gives afterwards, byte for byte, for every kind of value (a whole number for a float, absent keys, arrays,
// maps, text with quotes and umlauts); a second create with the same id changes nothing.
TEST(CreateAnswer, IsTheDocumentAReadGivesAfterwards)
{
    World world;
    const QString jobs = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kJobs));
    const Json data{{"number", "R-1"},
                    {"customer", R"({"lastName":"M\u00fcller \"O'Brien\""})"},
                    {"modell", "Größe ß"},
                    {"rabatt", 5},
                    {"jobSum", 12.25},
                    {"pin", -9007199254740993LL},
                    {"kva", true},
                    {"archived", false},
                    {"error", {"Display", "Akku"}},
                    {"usedParts", Json::array()},
                    {"extraFields", {{{"label", "Farbe"}, {"nested", {{"b", 1}, {"a", {1.5, nullptr}}}}}}},
                    {"notes", nullptr}};
    const RawReply created = world.http.call("POST", jobs, world.ownerA,
                                             Json{{"documentId", "create-answer"}, {"data", data}});
    ASSERT_EQ(created.status, 201) << created.body.constData();
    const RawReply read = world.http.call("GET", jobs + QStringLiteral("/create-answer"), world.ownerA);
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(created.body, read.body);
    EXPECT_TRUE(created.json()["rabatt"].is_number_float()) << "a float attribute answers as a float";
    EXPECT_TRUE(created.json()["storage"].is_null()) << "a key not sent is null";

    const RawReply again = world.http.call("POST", jobs, world.ownerA,
                                           Json{{"documentId", "create-answer"}, {"data", {{"number", "R-2"}}}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.type(), "document_already_exists");
    EXPECT_EQ(world.http.call("GET", jobs + QStringLiteral("/create-answer"), world.ownerA).body, read.body);
}

TEST(UnwrittenCollection, ReadsEmptyAndGetsItsTableWithTheFirstWrite)
{
    World world;
    const QString offers = World::documentsPath(world.shopB.databaseId,
                                                QLatin1String(backend_ids::collection::kOffers));
    const auto tableCount = [&] {
        auto rows = world.server.backend().database().prepare("SELECT COUNT(*) FROM collection_tables");
        rows.step();
        return rows.integer(0);
    };
    const qint64 before = tableCount();
    const RawReply empty = world.http.call("GET", offers, world.ownerB);
    ASSERT_EQ(empty.status, 200) << empty.body.constData();
    EXPECT_EQ(empty.json()["total"], 0);
    EXPECT_EQ(world.http.call("GET", offers + QStringLiteral("/keins"), world.ownerB).type(), "document_not_found");
    EXPECT_EQ(world.http.call("DELETE", offers + QStringLiteral("/keins"), world.ownerB).type(), "document_not_found");
    EXPECT_EQ(tableCount(), before) << "reading makes no table";

    const RawReply created = world.http.call(
        "POST", offers, world.ownerB, Json{{"documentId", "angebot-1"}, {"data", {{"offerName", "Displaytausch"}}}});
    ASSERT_EQ(created.status, 201) << created.body.constData();
    EXPECT_EQ(tableCount(), before + 1);
    EXPECT_EQ(world.http.call("GET", offers, world.ownerB).json()["total"], 1);
}

// A read that began before a collection's first write answers from its own state to its end, although the
// table that write made is known to the server by then: there the collection is still empty, not a failure.
TEST(UnwrittenCollection, AReadBegunBeforeTheFirstWriteReadsItEmpty)
{
    World world;
    server::DocumentStore &store = world.server.backend().documents();
    const server::DatabaseInfo database = *store.database(world.shopB.databaseId.toStdString());
    const server::Collection &offers = *store.collection(database, backend_ids::collection::kOffers);
    const QString id = QStringLiteral("angebot-1");
    server::ReaderPool pool(store.filePath(), 1);
    QSemaphore began;
    QSemaphore written;
    std::optional<Json> before;
    std::optional<Json> after;
    const auto read = [&]() -> QCoro::Task<void> {
        co_await pool.run([&] {
            before = store.get(database, offers, id); // fixes the state this read sees
            began.release();
            written.acquire();
            after = store.get(database, offers, id);
        });
    };
    QCoro::Task<void> reading = read();

    began.acquire();
    bool knownAfterWrite = false;
    try {
        store.create(database, offers, id, Json{{"offerName", "Displaytausch"}}, Json::array());
        knownAfterWrite = store.get(database, offers, id).has_value(); // the server knows the new table now
    } catch (...) {
        written.release(); // the read must not wait for ever
        throw;
    }
    written.release();
    QCoro::waitFor(std::move(reading));
    EXPECT_TRUE(knownAfterWrite);
    EXPECT_FALSE(before);
    EXPECT_FALSE(after);
    EXPECT_TRUE(store.get(database, offers, id)) << "a read begun afterwards sees the write";
}

} // namespace
} // namespace corvalind::testing
