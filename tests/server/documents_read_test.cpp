#include "raw_socket.h"
#include "world.h"

#include "server/server_app.h"
#include "server/storage/document_store.h"
#include "server/storage/reader_pool.h"
#include "server/storage/sqlite.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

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

// ---- Columns read with their null state in one look-up ----

// A column's values in every kind SQLite holds, as SQL literals: null, integers and reals (also where a text is
// asked of them), texts with escapes, umlauts, stored JSON, broken UTF-8, a text that starts like a number, blobs.
const std::vector<std::string> kColumnKinds = {
    "NULL",
    "0",
    "42",
    "-9223372036854775808",
    "2.5",
    "-0.0",
    "1e300",
    "''",
    "'quote \" backslash \\ line' || char(10) || 'break'",
    "'Müller & Söhne'",
    "'{\"key\":[1,2.5,null],\"text\":\"ä\"}'",
    "CAST(x'637574c3' AS TEXT)",
    "'12abc'",
    "' 7 '",
    "x''",
    "x'00ff41'",
};

// The kinds a column of stored JSON may hold that read back the same as text and as a parsed value: the serialiser's
// own form, texts that are no JSON (read as null) and null. (Stored JSON in another form is answered as it is
// stored, where a parsed value is written anew.)
const std::vector<std::string> kStoredJsonKinds = {
    "NULL", "42", "''", "'{\"key\":[1,2.5,null],\"text\":\"ä\"}'", "CAST(x'637574c3' AS TEXT)", "'12abc'", "x''",
};

// What SQLite's own interface answers for the column when asked one thing of a freshly stepped row.
struct ColumnReference
{
    std::optional<std::string> text;
    std::optional<qint64> integer;
    std::optional<double> real;
};

ColumnReference referenceOf(sqlite3 *db, const std::string &literal)
{
    const std::string sql = "SELECT " + literal;
    const auto stepped = [&](const auto &read) {
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << literal;
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << literal;
        auto value = read(statement);
        sqlite3_finalize(statement);
        return value;
    };
    ColumnReference reference;
    reference.text = stepped([](sqlite3_stmt *statement) -> std::optional<std::string> {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        if (!text)
            return std::nullopt;
        return std::string(text, std::size_t(sqlite3_column_bytes(statement, 0)));
    });
    reference.integer = stepped([](sqlite3_stmt *statement) -> std::optional<qint64> {
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(statement, 0);
    });
    reference.real = stepped([](sqlite3_stmt *statement) -> std::optional<double> {
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_double(statement, 0);
    });
    return reference;
}

// Each kind reads as SQLite's interface gives it, whether the connection is a thread's own (its values read without
// SQLite's lock) or one that threads share (the writer).
TEST(ColumnReads, EveryKindReadsAsSqliteGivesItOnEitherKindOfConnection)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("columns.sqlite"));
    server::SqliteDatabase shared(file);
    server::SqliteDatabase own(file, server::SqliteDatabase::Mode::Reader);
    ASSERT_NE(sqlite3_db_mutex(shared.handle()), nullptr) << "the writer keeps SQLite's lock";
    ASSERT_EQ(sqlite3_db_mutex(own.handle()), nullptr) << "a reader goes without it";

    for (const std::string &literal : kColumnKinds) {
        SCOPED_TRACE(literal);
        const ColumnReference reference = referenceOf(own.handle(), literal);
        for (server::SqliteDatabase *db : {&shared, &own}) {
            SCOPED_TRACE(db == &own ? "own connection" : "shared connection");
            // Each question asked of a fresh row: an answer must not lean on a conversion an earlier one made.
            const auto row = [&] {
                server::Statement statement = db->prepare("SELECT " + literal);
                EXPECT_TRUE(statement.step());
                return statement;
            };
            const server::Statement forText = row(); // holds the text read
            const std::optional<std::string_view> text = forText.textOrNull(0);
            EXPECT_EQ(text.has_value(), reference.text.has_value());
            if (text && reference.text) {
                EXPECT_EQ(std::string(*text), *reference.text);
            }
            const server::Statement forUtf8 = row();
            EXPECT_EQ(std::string(forUtf8.utf8(0)), reference.text.value_or(std::string()));
            EXPECT_EQ(forUtf8.utf8(0).data() == nullptr, !reference.text) << "a null reads as no text";
            EXPECT_EQ(row().integerOrNull(0), reference.integer);
            const std::optional<double> real = row().realOrNull(0);
            ASSERT_EQ(real.has_value(), reference.real.has_value());
            if (real) {
                // Bit for bit: -0.0 is no 0.0 here.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(*real), std::bit_cast<std::uint64_t>(*reference.real)) << *real;
            }
            // Asked twice of one row (a text after a number converts the value in place), the answers stay SQLite's.
            server::Statement twice = row();
            EXPECT_EQ(twice.integerOrNull(0), reference.integer);
            const std::optional<std::string_view> after = twice.textOrNull(0);
            EXPECT_EQ(after ? std::optional<std::string>(std::string(*after)) : std::nullopt, reference.text);
        }
    }
}

// The page's text reads each column once with its null state; a document read one by one reads it as before. Both
// agree for values of every kind a column can hold, also kinds the service never writes there (a column changed
// beneath the server), through the API (a reader of its own thread) and from the store on its writer.
TEST(PageText, ColumnsOfEveryKindReadAsTheDocumentsReadOneByOne)
{
    if (qEnvironmentVariable("CORVALIND_TEST_DATABASE") == u"postgresql")
        GTEST_SKIP() << "changes the SQLite file beneath the server";
    World world;
    const QString jobsPath = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kJobs));
    server::DocumentStore &store = world.server.backend().documents();
    const server::DatabaseInfo database = *store.database(world.shopA.databaseId.toStdString());
    const server::Collection &jobs = *store.collection(database, World::kJobs);
    // Row by row, each column gets the next kind of its list: every kind lands in every column over the rows.
    std::vector<QString> ids;
    for (std::size_t i = 0; i < kColumnKinds.size(); ++i) {
        const RawReply created = world.http.call(
            "POST", jobsPath, world.ownerA,
            Json{{"documentId", "unique()"}, {"data", {{"number", "R-" + std::to_string(i)}, {"rabatt", 1.5}}}});
        ASSERT_EQ(created.status, 201) << created.body.constData();
        ids.push_back(QString::fromStdString(created.json()["$id"].get<std::string>()));
    }
    const auto columnOf = [&](auto fits) {
        const auto found = std::find_if(jobs.attributes.begin(), jobs.attributes.end(), fits);
        EXPECT_NE(found, jobs.attributes.end());
        return found == jobs.attributes.end() ? QString() : u"\"v_"_s + QString::fromStdString(found->key) + u'"';
    };
    const auto ofType = [](server::AttributeType type) {
        return [type](const server::Attribute &attribute) { return !attribute.array && attribute.type == type; };
    };
    // One column of each kind of attribute (a text, numbers, a boolean, an array, maps), with the kinds it is given.
    const std::vector<std::pair<QString, const std::vector<std::string> *>> columns{
        {columnOf(ofType(server::AttributeType::String)), &kColumnKinds},
        {columnOf(ofType(server::AttributeType::Integer)), &kColumnKinds},
        {columnOf(ofType(server::AttributeType::Double)), &kColumnKinds},
        {columnOf(ofType(server::AttributeType::Boolean)), &kColumnKinds},
        {columnOf([](const server::Attribute &attribute) {
             return attribute.array && attribute.type != server::AttributeType::Map;
         }),
         &kStoredJsonKinds},
        {columnOf([](const server::Attribute &attribute) { return attribute.type == server::AttributeType::Map; }),
         &kStoredJsonKinds},
    };
    server::SqliteDatabase &db = world.server.backend().database();
    auto tableOf = db.prepare("SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
    tableOf.bindAll({world.shopA.databaseId, QLatin1String(World::kJobs)});
    ASSERT_TRUE(tableOf.step());
    const QString table = tableOf.text(0);
    for (std::size_t row = 0; row < ids.size(); ++row) {
        QStringList assignments;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::vector<std::string> &kinds = *columns[c].second;
            assignments.append(columns[c].first + u" = "_s + QString::fromStdString(kinds[(row + c) % kinds.size()]));
        }
        db.transaction([&] {
            db.prepare(u"UPDATE \"%1\" SET %2 WHERE id = ?"_s.arg(table, assignments.join(u", ")))
                .bind(1, ids[row])
                .run();
        });
    }
    for (const QString &id : ids) {
        const Json read = *store.get(database, jobs, id);
        EXPECT_EQ(*store.getText(database, jobs, id, {}, std::nullopt), dumpJson(read));
    }

    const QStringList queries{dumpJsonString(Json{{"method", "limit"}, {"values", {100}}})};
    const server::CompiledQuery query = server::compileQueries(jobs, queries);
    const server::DocumentPage page = store.list(database, jobs, query);
    ASSERT_EQ(page.documents.size(), ids.size());
    const QByteArray expected = dumpJson(Json{{"total", page.total}, {"documents", page.documents}});
    EXPECT_EQ(store.listText(database, jobs, query), expected) << "on the writer";
    const RawReply listed = world.http.call("GET", jobsPath + RawHttp::queryString({parseJson(queries.front())}),
                                            world.ownerA);
    ASSERT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body, expected) << "on a reader";
}

} // namespace
} // namespace corvalind::testing
