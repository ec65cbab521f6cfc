#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "server/functions/back_office/job_booking_actions.h"
#include "server/functions/back_office/kiosk_door.h"
#include "server/functions/function_registry.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/http/json_input.h"
#include "server/query/query_compiler.h"
#include "server/schema/project_schema.h"
#include "server/services/change_hub.h"
#include "server/services/documents_service.h"
#include "server/services/provisioning.h"
#include "server/storage/document_storage.h"
#include "server/storage/document_store.h"
#include "server/storage/postgres/pg_condition.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_document_store.h"
#include "server/storage/reader_pool.h"
#include "server/storage/sqlite.h"

#include "store_pair.h"
#include "support/postgres_cluster.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace corvalind::testing {
namespace {

using server::DocumentStore;
using server::PgDocumentStore;
using namespace Qt::StringLiterals;

server::ProjectSchema schemaOf(const char *json)
{
    return server::ProjectSchema::fromJson(*tryParseJson(QByteArray(json)));
}

const server::DatabaseInfo kShop{"shop1", "tpl", {}};

// One write, as the service asks it of a store. A write of many takes `data` as an array of documents, each
// with its "$id". CreateText answers the text of the document it writes, CreateRead too for data read straight
// from its text.
struct Write
{
    enum class Kind { Create, Update, Remove, CreateMany, CreateText, CreateRead };
    Kind kind;
    const char *id;
    const char *data;
    const char *permissions; // null: none given
    const char *refusal; // null: the write is done; else "<status> <type>", a write of many's "at <position>" first
};

using Kind = Write::Kind;

const Write kWrites[] = {
    {Kind::Create, "a1",
     R"({"number":"Äpfel-7","customer":"Müller GmbH","pin":1,"rabatt":0.5,"archived":false,
         "due":"2026-03-01T10:00:00.000+02:00","parts":["P1","p'2"],"counts":[1,2],"extra":{"z":1,"a":"x"}})",
     R"p(["read(\"any\")"])p", nullptr},
    {Kind::Create, "a2",
     R"({"number":"äpfel-8","customer":"Bäckerei Schmidt","pin":2,"rabatt":1.5,"archived":true,
         "due":"2026-03-01T09:30:00.000+00:00","parts":["x'); DROP TABLE jobs; --"],"counts":[3]})",
     "[]", nullptr},
    {Kind::Create, "a3",
     R"({"number":"50% Rabatt","customer":"Schmidt & Söhne","pin":3,"rabatt":2.5,"archived":false,"parts":[],
         "counts":[]})",
     "[]", nullptr},
    {Kind::Create, "a4",
     R"({"number":"50_Rabatt","pin":null,"rabatt":-0.0,"archived":true,"due":"2026-02-28T23:00:00.000-01:00"})", "[]",
     nullptr},
    {Kind::Create, "a5",
     R"({"number":"C:\\Pfad\\50","customer":"Zoë \"Zebra\"\tNeu\u0001","pin":5,"rabatt":2.0,"archived":false,
         "due":"2026-01-01T00:00:00.000Z","parts":["50%"],"extra":{"nested":{"b":[1,2.5,"ü"]},"a":null}})",
     "[]", nullptr},
    {Kind::Create, "a6",
     R"({"number":"x'); DROP TABLE jobs; --","customer":"Rohr\\Bruch_100%","pin":6,"rabatt":-1.25e-7,
         "archived":true,"due":"2026-03-01T08:00:00.000+00:00","parts":["P1"],"counts":[1]})",
     "[]", nullptr},
    {Kind::Create, "a7", R"({"customer":"Weiß","pin":7,"rabatt":3.0,"parts":["ÄB"],"counts":[0],"status":"fertig"})",
     "[]", nullptr},
    {Kind::Create, "a8",
     R"({"number":"Zebra 50","customer":"Müllerstraße 5","pin":8,"rabatt":2.0,"archived":false,
         "due":"2026-03-02T00:00:00.000+01:00"})",
     "[]", nullptr},
    {Kind::Create, "a1", R"({"number":"again"})", "[]", "409 document_already_exists"},
    {Kind::Create, "d1", R"({"pin":"seven"})", "[]", "400 document_invalid_structure"},
    {Kind::Update, "a2", R"({"customer":"Bäckerei Schmidt-Meier","parts":["P1"]})", nullptr, nullptr},
    {Kind::Update, "a5", R"({"pin":null})", R"p(["read(\"users\")"])p", nullptr},
    {Kind::Update, "zz", R"({"pin":1})", nullptr, "404 document_not_found"},
    {Kind::CreateText, "t1",
     R"({"number":"Text-1","customer":"Grüße \"Zitat\"\t","rabatt":-0.0,"parts":["ä","P1"],
         "extra":{"z":[1,{"y":null}],"a":1.5},"due":"2026-03-01T10:00:00.000+02:00"})",
     R"p(["read(\"any\")"])p", nullptr},
    {Kind::CreateRead, "t2",
     R"({"number":"Gelesen","customer":"Weiß","pin":42,"rabatt":2.25,"archived":true,
         "due":"2026-03-01T10:00:00.000+02:00","counts":[1,2],"parts":["x"],"extra":{"b":1,"a":[true,"ü"]}})",
     "[]", nullptr},
    {Kind::CreateText, "a2", R"({"number":"taken"})", "[]", "409 document_already_exists"},
    {Kind::CreateRead, "a3", R"({"number":"taken"})", "[]", "409 document_already_exists"},
    {Kind::Remove, "t1", nullptr, nullptr, nullptr},
    {Kind::Remove, "t2", nullptr, nullptr, nullptr},
    {Kind::Remove, "a8", nullptr, nullptr, nullptr},
    {Kind::Remove, "a8", nullptr, nullptr, "404 document_not_found"},
    {Kind::CreateMany, nullptr,
     R"([{"$id":"b1","number":"b-1"},{"$id":"b2","number":"b-2"},{"$id":"a3","number":"taken"},
         {"$id":"b3","number":"b-3"}])",
     "[]", "at 2 409 document_already_exists"},
    {Kind::CreateMany, nullptr, R"([{"$id":"c1","number":"c-1"},{"$id":"c1","number":"c-1 again"}])", "[]",
     "at 1 409 document_already_exists"},
    {Kind::CreateMany, nullptr,
     R"([{"$id":"b1","number":"Bolzen 1","customer":"Müller","pin":11,"rabatt":-0.0},
         {"$id":"b2","number":"Bolzen 2","pin":12,"parts":["P1","P2"]}])",
     R"p(["read(\"any\")"])p", nullptr},
};

std::string refusalOf(const server::ApiError &error)
{
    return std::to_string(error.code()) + ' ' + error.type().toStdString();
}

// What the store answered through the interface the services use: the document's JSON text, or the refusal.
std::string applied(server::DocumentStorage &store, const server::Collection &jobs, const Write &write)
{
    const Json data = write.data ? *tryParseJson(QByteArray(write.data)) : Json();
    const std::optional<Json> permissions = write.permissions ? tryParseJson(QByteArray(write.permissions))
                                                              : std::nullopt;
    const QString id = write.id ? QString::fromUtf8(write.id) : QString();
    try {
        switch (write.kind) {
        case Kind::Create:
            return dumpJson(store.create(kShop, jobs, id, data, *permissions)).toStdString();
        case Kind::Update:
            return dumpJson(store.update(kShop, jobs, id, data, permissions)).toStdString();
        case Kind::Remove:
            store.remove(kShop, jobs, id);
            return "removed";
        case Kind::CreateText:
            return store.createText(kShop, jobs, id, data, *permissions);
        case Kind::CreateRead: {
            server::JsonScanner text{QByteArrayView(write.data, qsizetype(std::strlen(write.data)))};
            const std::optional<server::ReadValues> read = DocumentStore::readNew(jobs, text, 8);
            return read ? store.createText(kShop, jobs, id, *read, *permissions) : "not read";
        }
        case Kind::CreateMany: {
            std::vector<Json> bodies;
            for (Json document : data) {
                document.erase("$id");
                DocumentStore::validateNew(jobs, document);
                bodies.push_back(std::move(document));
            }
            std::vector<server::NewDocument> documents;
            for (std::size_t i = 0; i < bodies.size(); ++i)
                documents.push_back({QString::fromStdString(data[i]["$id"].get<std::string>()), &bodies[i]});
            const std::optional<Json> last = store.createMany(kShop, jobs, documents, *permissions);
            return last ? dumpJson(*last).toStdString() : "none";
        }
        }
    } catch (const server::BulkWriteError &error) {
        return "at " + std::to_string(error.index()) + ' ' + refusalOf(error);
    } catch (const server::ApiError &error) {
        return refusalOf(error);
    }
    return {};
}

// A list as both stores answer it, and the documents (in order) the answer must hold.
struct ListCase
{
    const char *name;
    std::vector<const char *> queries;
    std::vector<const char *> ids; // empty for a refusal
    const char *refusal = nullptr;
    bool shopsOnly = false; // the caller may read the open jobs only
};

void PrintTo(const ListCase &value, std::ostream *out) { *out << value.name; }

const ListCase kLists[] = {
    {"Everything", {}, {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "b1", "b2"}},
    {"EqualFoldsUmlauts", {R"({"method":"equal","attribute":"number","values":["ÄPFEL-7"]})"}, {"a1"}},
    {"NotEqualSkipsNull",
     {R"({"method":"notEqual","attribute":"pin","values":[2]})"},
     {"a1", "a3", "a6", "a7", "b1", "b2"}},
    {"BetweenDoubles", {R"({"method":"between","attribute":"rabatt","values":[0.5,2.0]})"}, {"a1", "a2", "a5"}},
    {"DatetimeInstantAcrossOffsets",
     {R"({"method":"greaterThanEqual","attribute":"due","values":["2026-03-01T09:00:00.000+01:00"]})"},
     {"a1", "a2", "a6"}},
    {"StartsWithPercentLiterally", {R"({"method":"startsWith","attribute":"number","values":["50%"]})"}, {"a3"}},
    {"EndsWithBackslashLiterally", {R"({"method":"endsWith","attribute":"number","values":["\\50"]})"}, {"a5"}},
    {"ContainsUnderscoreAndPercentLiterally",
     {R"({"method":"contains","attribute":"customer","values":["_100%"]})"},
     {"a6"}},
    {"ContainsHostileText", {R"({"method":"contains","attribute":"number","values":["'); drop"]})"}, {"a6"}},
    {"ContainsShortNeedle", {R"({"method":"contains","attribute":"number","values":["50"]})"}, {"a3", "a4", "a5"}},
    {"ArrayContains", {R"({"method":"contains","attribute":"parts","values":["P1"]})"}, {"a1", "a2", "a6", "b2"}},
    {"ArrayContainsZero", {R"({"method":"contains","attribute":"counts","values":[0]})"}, {"a7"}},
    {"SearchShortNeedleAsWordStart", {R"({"method":"search","attribute":"customer","values":["mü"]})"}, {"a1", "b1"}},
    {"SearchLongNeedle", {R"({"method":"search","attribute":"customer","values":["SCHMIDT"]})"}, {"a2", "a3"}},
    {"SearchWholeWordsBeforeTheLast",
     {R"({"method":"search","attribute":"customer","values":["söhne gmb"]})"},
     {"a1", "a3"}},
    {"SearchInsideAWordFindsNothing", {R"({"method":"search","attribute":"customer","values":["eier"]})"}, {}},
    {"SearchPhrase", {R"({"method":"search","attribute":"customer","values":["\"schmidt meier\""]})"}, {"a2"}},
    {"SearchFoldsCase", {R"({"method":"search","attribute":"customer","values":["WEIß"]})"}, {"a7"}},
    {"SearchNumberBetweenSigns", {R"({"method":"search","attribute":"customer","values":["100"]})"}, {"a6"}},
    {"SearchAndContains",
     {R"({"method":"search","attribute":"customer","values":["zoë"]})",
      R"({"method":"contains","attribute":"number","values":["pfad"]})"},
     {"a5"}},
    // Needles holding what pg_trgm makes no words of (signs, spaces, umlauts) and what LIKE reads as its own, in
    // one key and, as the job list's search box asks, in any key of the search index.
    {"ContainsSignInsideAWord", {R"({"method":"contains","attribute":"number","values":["FEL-7"]})"}, {"a1"}},
    {"ContainsUmlautNeedle", {R"({"method":"contains","attribute":"customer","values":["MÜLLER"]})"}, {"a1", "b1"}},
    {"ContainsSpaceAndAmpersand", {R"({"method":"contains","attribute":"customer","values":["t & s"]})"}, {"a3"}},
    {"ContainsQuoteAndTab", {R"({"method":"contains","attribute":"customer","values":["\"zebra\"\t"]})"}, {"a5"}},
    {"ContainsBackslashesLiterally", {R"({"method":"contains","attribute":"number","values":["\\pfad\\"]})"}, {"a5"}},
    {"ContainsUnderscoreNotAsAnyCharacter", {R"({"method":"contains","attribute":"number","values":["50_"]})"}, {"a4"}},
    {"AnyKeyContainsPercentLiterally",
     {R"({"method":"or","values":[{"method":"contains","attribute":"number","values":["50%"]},
        {"method":"contains","attribute":"customer","values":["50%"]}]})"},
     {"a3"}},
    {"AnyKeyContainsUmlaut",
     {R"({"method":"or","values":[{"method":"contains","attribute":"number","values":["ÄPFEL"]},
        {"method":"contains","attribute":"customer","values":["ÄPFEL"]}]})"},
     {"a1", "a2"}},
    {"AnyKeyContainsSignNoKeyHolds",
     {R"({"method":"or","values":[{"method":"contains","attribute":"number","values":["#12"]},
        {"method":"contains","attribute":"customer","values":["#12"]}]})"},
     {}},
    {"SearchUmlautWordAfterASign", {R"({"method":"search","attribute":"customer","values":["söhne"]})"}, {"a3"}},
    {"SearchWordBetweenBackslashes", {R"({"method":"search","attribute":"number","values":["pfad"]})"}, {"a5"}},
    {"IsNull", {R"({"method":"isNull","attribute":"customer"})"}, {"a4", "b2"}},
    {"And",
     {R"({"method":"and","values":[{"method":"greaterThanEqual","attribute":"pin","values":[3]},
        {"method":"equal","attribute":"archived","values":[false]}]})"},
     {"a3"}},
    {"OrNested",
     {R"({"method":"or","values":[{"method":"isNull","attribute":"due"},
        {"method":"startsWith","attribute":"number","values":["X'"]}]})"},
     {"a3", "a6", "a7", "b1", "b2"}},
    {"TextOrderNullFirstThenBytes",
     {R"({"method":"orderAsc","attribute":"number"})"},
     {"a7", "a3", "a4", "b1", "b2", "a5", "a6", "a1", "a2"}},
    {"DescendingDatetimeNullsLast",
     {R"({"method":"orderDesc","attribute":"due"})"},
     {"a2", "a1", "a6", "a4", "a5", "a3", "a7", "b1", "b2"}},
    {"OffsetAndLimit",
     {R"({"method":"orderAsc","attribute":"pin"})", R"({"method":"limit","values":[2]})",
      R"({"method":"offset","values":[3]})"},
     {"a2", "a3"}},
    {"OffsetPastTheEnd", {R"({"method":"offset","values":[20]})"}, {}},
    {"AfterCursor",
     {R"({"method":"orderAsc","attribute":"number"})", R"({"method":"cursorAfter","values":["a4"]})",
      R"({"method":"limit","values":[3]})"},
     {"b1", "b2", "a5"}},
    {"BeforeCursor",
     {R"({"method":"orderAsc","attribute":"number"})", R"({"method":"cursorBefore","values":["a5"]})",
      R"({"method":"limit","values":[2]})"},
     {"b1", "b2"}},
    {"AfterCursorIntoNulls",
     {R"({"method":"orderDesc","attribute":"due"})", R"({"method":"cursorAfter","values":["a5"]})"},
     {"a3", "a7", "b1", "b2"}},
    {"UnknownCursor", {R"({"method":"cursorAfter","values":["nobody"]})"}, {}, "400 general_cursor_not_found"},
    {"Select",
     {R"({"method":"select","values":["number","$id","extra"]})",
      R"({"method":"equal","attribute":"pin","values":[1]})"},
     {"a1"}},
    {"CallerFilter",
     {R"({"method":"orderDesc","attribute":"pin"})", R"({"method":"limit","values":[3]})"},
     {"b2", "b1", "a6"},
     nullptr,
     true},
    {"CursorTheCallerMayNotRead",
     {R"({"method":"cursorAfter","values":["a7"]})"},
     {},
     "400 general_cursor_not_found",
     true},
};

server::RowFilter filterOf(const ListCase &list)
{
    return list.shopsOnly ? server::RowFilter{server::Condition::equal(u"f_status"_s, u"offen"_s)}
                          : server::RowFilter{};
}

// The answers of a list: the JSON text both ways of reading it write, or the refusal.
std::string listed(const server::DocumentStorage &store, const server::Collection &jobs, const ListCase &list)
{
    QStringList queries;
    for (const char *query : list.queries)
        queries.append(QString::fromUtf8(query));
    try {
        const server::CompiledQuery query = server::compileQueries(jobs, queries);
        const server::DocumentPage page = store.list(kShop, jobs, query, filterOf(list));
        Json documents = Json::array();
        for (const Json &document : page.documents)
            documents.push_back(document);
        return store.listText(kShop, jobs, query, filterOf(list)).toStdString() + '\n' +
            dumpJson(Json{{"total", page.total}, {"documents", documents}}).toStdString();
    } catch (const server::ApiError &error) {
        return refusalOf(error);
    }
}

// The ids of the documents of what listed() answered, in their order.
std::vector<std::string> idsOf(const std::string &answer)
{
    const std::optional<Json> page = tryParseJson(QByteArray::fromStdString(answer.substr(0, answer.find('\n'))));
    std::vector<std::string> ids;
    if (!page)
        return {"not a list: " + answer};
    for (const Json &document : (*page)["documents"])
        ids.push_back(document["$id"].get<std::string>());
    return ids;
}

bool clusterMissing()
{
    const QString missing = PostgresCluster::unavailable();
    if (!missing.isEmpty())
        std::cerr << "skipped: " << missing.toStdString() << '\n';
    return !missing.isEmpty();
}

// Both stores, written the same way at the same fixed instant.
class DocumentStoreContract : public StorePair
{
public:
    explicit DocumentStoreContract(PostgresCluster &cluster)
        : StorePair(kJobsSchema, cluster.createDatabase(), kShop)
    { }
};

class PgDocumentStoreTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        PostgresCluster *cluster = PostgresCluster::sharedIfInstalled();
        if (!cluster)
            return;
        const ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
        s_stores = std::make_unique<DocumentStoreContract>(*cluster);
        for (const Write &write : kWrites) {
            s_answers.push_back({applied(s_stores->sqlite, s_stores->jobs(), write),
                                 applied(s_stores->postgres, s_stores->jobs(), write)});
        }
    }
    static void TearDownTestSuite() { s_stores.reset(); }

protected:
    void SetUp() override
    {
        if (clusterMissing())
            GTEST_SKIP();
        ASSERT_NE(s_stores, nullptr) << "the cluster did not start";
    }

    static std::unique_ptr<DocumentStoreContract> s_stores;
    static std::vector<std::pair<std::string, std::string>> s_answers; // SQLite's and PostgreSQL's, by write
};

std::unique_ptr<DocumentStoreContract> PgDocumentStoreTest::s_stores;
std::vector<std::pair<std::string, std::string>> PgDocumentStoreTest::s_answers;

TEST_F(PgDocumentStoreTest, EveryWriteAnswersAsOnSqlite)
{
    ASSERT_EQ(s_answers.size(), std::size(kWrites));
    for (std::size_t i = 0; i < s_answers.size(); ++i) {
        const Write &write = kWrites[i];
        const auto &[sqlite, postgres] = s_answers[i];
        SCOPED_TRACE("write " + std::to_string(i));
        EXPECT_EQ(postgres, sqlite);
        if (write.refusal) {
            EXPECT_EQ(sqlite, write.refusal);
        } else {
            EXPECT_TRUE(sqlite == "removed" || tryParseJson(QByteArray::fromStdString(sqlite))) << sqlite;
        }
    }
}

class PgDocumentListTest
    : public PgDocumentStoreTest
    , public ::testing::WithParamInterface<ListCase>
{ };

TEST_P(PgDocumentListTest, AnswersAsOnSqlite)
{
    const ListCase &list = GetParam();
    const std::string sqlite = listed(s_stores->sqlite, s_stores->jobs(), list);
    EXPECT_EQ(listed(s_stores->postgres, s_stores->jobs(), list), sqlite);
    if (list.refusal) {
        EXPECT_EQ(sqlite, list.refusal);
        return;
    }
    // The answer holds the documents it should, in their order (so the two stores did not agree on nothing).
    const std::optional<Json> answer = tryParseJson(QByteArray::fromStdString(sqlite.substr(0, sqlite.find('\n'))));
    ASSERT_TRUE(answer);
    std::vector<std::string> ids;
    for (const Json &document : (*answer)["documents"])
        ids.push_back(document["$id"].get<std::string>());
    EXPECT_EQ(ids, std::vector<std::string>(list.ids.begin(), list.ids.end()));
}

std::string listCaseName(const ::testing::TestParamInfo<ListCase> &testCase) { return testCase.param.name; }

INSTANTIATE_TEST_SUITE_P(Lists, PgDocumentListTest, ::testing::ValuesIn(kLists), listCaseName);

TEST_F(PgDocumentStoreTest, PointReadsAnswerAsOnSqlite)
{
    const std::optional<std::vector<std::string>> selects[] = {
        std::nullopt, std::vector<std::string>{"number", "$id", "parts"}, std::vector<std::string>{"*"}};
    for (const char *id : {"a1", "a2", "a5", "a6", "a7", "a8", "b1", "b2", "b3", "c1", "zz"}) {
        for (const bool shopsOnly : {false, true}) {
            SCOPED_TRACE(std::string(id) + (shopsOnly ? " for open jobs" : ""));
            const server::RowFilter filter = filterOf({"", {}, {}, nullptr, shopsOnly});
            const std::optional<Json> sqlite = s_stores->sqlite.get(kShop, s_stores->jobs(), QString::fromUtf8(id),
                                                                    filter);
            const std::optional<Json> postgres = s_stores->postgres.get(kShop, s_stores->jobs(), QString::fromUtf8(id),
                                                                        filter);
            ASSERT_EQ(postgres.has_value(), sqlite.has_value());
            if (sqlite) {
                EXPECT_EQ(dumpJson(*postgres), dumpJson(*sqlite));
            }
            for (const auto &select : selects) {
                EXPECT_EQ(s_stores->postgres.getText(kShop, s_stores->jobs(), QString::fromUtf8(id), filter, select),
                          s_stores->sqlite.getText(kShop, s_stores->jobs(), QString::fromUtf8(id), filter, select));
            }
        }
    }
    for (const char *id : {"a1", "a2", "a5", "a8", "zz"}) {
        EXPECT_EQ(s_stores->postgres.updatedMs(kShop, s_stores->jobs(), QString::fromUtf8(id)),
                  s_stores->sqlite.updatedMs(kShop, s_stores->jobs(), QString::fromUtf8(id)))
            << id;
    }
    const std::optional<server::DatabaseInfo> shop = s_stores->postgres.database("shop1");
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->templateId, "tpl");
    EXPECT_FALSE(s_stores->postgres.database("shop2"));
    // The reads found what was written, removed and refused.
    EXPECT_TRUE(s_stores->postgres.get(kShop, s_stores->jobs(), u"a5"_s));
    EXPECT_FALSE(s_stores->postgres.get(kShop, s_stores->jobs(), u"a8"_s));
    EXPECT_FALSE(s_stores->postgres.get(kShop, s_stores->jobs(), u"b3"_s));
    EXPECT_FALSE(s_stores->postgres.get(kShop, s_stores->jobs(), u"a7"_s, filterOf({"", {}, {}, nullptr, true})));
}

std::vector<QString> visited(const server::DocumentStorage &store, const server::Collection &jobs,
                             std::size_t stopAfter)
{
    const server::CompiledQuery query = server::compileQueries(
        jobs, {uR"({"method":"orderAsc","attribute":"number"})"_s, uR"({"method":"limit","values":[2]})"_s});
    std::vector<QString> ids;
    store.forEach(kShop, jobs, query, [&](Json &document) {
        ids.push_back(jsonString(document, "$id"));
        return ids.size() < stopAfter;
    });
    return ids;
}

TEST_F(PgDocumentStoreTest, WholeReadsAnswerAsOnSqlite)
{
    const server::Collection &jobs = s_stores->jobs();
    const std::vector<QString> all = visited(s_stores->postgres, jobs, 100);
    EXPECT_EQ(all, visited(s_stores->sqlite, jobs, 100));
    EXPECT_EQ(all,
              (std::vector<QString>{u"a7"_s, u"a3"_s, u"a4"_s, u"b1"_s, u"b2"_s, u"a5"_s, u"a6"_s, u"a1"_s, u"a2"_s}));
    EXPECT_EQ(visited(s_stores->postgres, jobs, 3), (std::vector<QString>{u"a7"_s, u"a3"_s, u"a4"_s}));

    const std::vector<QString> asked{u"a1"_s, u"a8"_s, u"b1"_s, u"nobody"_s, u"x'); --"_s};
    EXPECT_EQ(s_stores->postgres.existingIds(kShop, jobs, asked), (std::set<QString>{u"a1"_s, u"b1"_s}));
    EXPECT_EQ(s_stores->sqlite.existingIds(kShop, jobs, asked), (std::set<QString>{u"a1"_s, u"b1"_s}));

    const server::RowFilter openJobs = filterOf({"", {}, {}, nullptr, true});
    EXPECT_EQ(s_stores->postgres.countAll(kShop, jobs, {}), 9);
    EXPECT_EQ(s_stores->sqlite.countAll(kShop, jobs, {}), 9);
    EXPECT_EQ(s_stores->postgres.countAll(kShop, jobs, openJobs), 8);
    EXPECT_EQ(s_stores->sqlite.countAll(kShop, jobs, openJobs), 8);
}

PostgresCluster *clusterOrSkip()
{
    if (clusterMissing())
        return nullptr;
    QString whyNot;
    PostgresCluster *cluster = PostgresCluster::shared(&whyNot);
    EXPECT_NE(cluster, nullptr) << whyNot.toStdString();
    return cluster;
}

// Texts that would change a statement if they reached its text, LIKE's wildcards and escape character, control
// characters, and characters beyond UTF-16's first plane.
const char *const kHostileTexts[] = {"O'Brien",
                                     "x'); DROP TABLE docs_1; --",
                                     "100%",
                                     "a_b",
                                     "back\\slash",
                                     "\\%_",
                                     "tab\there",
                                     "line\nbreak",
                                     "bell\a",
                                     "\x01\x1f\x7f",
                                     "\"quoted\"",
                                     "$1",
                                     "E'\\n'",
                                     "ÄÖÜäöüß",
                                     "Fahrrad 🚲 Reparatur",
                                     "  spaces  "};

TEST(PgDocumentStoreHostileTest, TextsAreStoredAndFoundLiterally)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    const ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    DocumentStoreContract stores(*cluster);
    const server::Collection &jobs = stores.jobs();
    std::vector<Json> texts;
    for (std::size_t i = 0; i < std::size(kHostileTexts); ++i) {
        texts.emplace_back(std::string(kHostileTexts[i]));
        const std::string id = "h" + std::to_string(i);
        const std::string data = dumpJson(Json{{"number", texts.back()}, {"customer", texts.back()}}).toStdString();
        const Write write{Kind::Create, id.c_str(), data.c_str(), "[]", nullptr};
        EXPECT_EQ(applied(stores.postgres, jobs, write), applied(stores.sqlite, jobs, write));
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string text = dumpJson(texts[i]).toStdString();
        SCOPED_TRACE(text);
        const std::string equal = R"({"method":"equal","attribute":"number","values":[)" + text + "]}";
        const std::string contains = R"({"method":"contains","attribute":"customer","values":[)" + text + "]}";
        const std::string search = R"({"method":"search","attribute":"customer","values":[)" + text + "]}";
        const std::string id = "h" + std::to_string(i);
        const ListCase exactly{"", {equal.c_str()}, {id.c_str()}};
        const std::string found = listed(stores.postgres, jobs, exactly);
        EXPECT_EQ(found, listed(stores.sqlite, jobs, exactly));
        EXPECT_NE(found.find("\"$id\":\"" + id + '"'), std::string::npos) << found;
        EXPECT_NE(found.find("{\"total\":1,"), std::string::npos) << found;
        for (const std::string &query : {contains, search}) {
            const ListCase list{"", {query.c_str()}, {}};
            EXPECT_EQ(listed(stores.postgres, jobs, list), listed(stores.sqlite, jobs, list));
        }
        const std::optional<Json> read = stores.postgres.get(kShop, jobs, QString::fromStdString(id));
        ASSERT_TRUE(read);
        EXPECT_EQ((*read)["number"], texts[i]);
    }
    // No text ran as SQL: every document is there, and nothing else.
    EXPECT_EQ(stores.postgres.countAll(kShop, jobs, {}), qint64(texts.size()));
}

// PostgreSQL keeps no NUL in a text: data holding one anywhere is refused as a bad structure naming the attribute,
// before anything is written, instead of failing in the database.
TEST(PgDocumentStoreHostileTest, ANulCharacterIsRefusedBeforeAnythingIsWritten)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    DocumentStoreContract stores(*cluster);
    const server::Collection &jobs = stores.jobs();
    const std::string nul("Ak\0ku", 5);
    const struct
    {
        const char *attribute;
        Json value;
    } cases[] = {
        {"number", nul},
        {"parts", Json::array({"Display", nul})},
        {"extra", Json{{"name", nul}}},
        {"extra", Json{{nul, "Wert"}}},
    };
    stores.postgres.create(kShop, jobs, u"kept"_s, Json{{"number", "1"}}, Json::array());
    for (const auto &c : cases) {
        SCOPED_TRACE(dumpJson(c.value).toStdString());
        const Json data{{c.attribute, c.value}};
        const QString expected = u"Attribute \"%1\" holds a NUL character"_s.arg(QLatin1String(c.attribute));
        const auto refusal = [&](const std::function<void()> &write) {
            try {
                write();
            } catch (const server::ApiError &error) {
                return std::pair(error.code(), error.message());
            }
            return std::pair(0, QString());
        };
        const auto [createCode, createMessage] = refusal(
            [&] { stores.postgres.create(kShop, jobs, u"nul"_s, data, Json::array()); });
        EXPECT_EQ(createCode, 400);
        EXPECT_TRUE(createMessage.contains(expected)) << createMessage.toStdString();
        EXPECT_EQ(refusal([&] { stores.postgres.update(kShop, jobs, u"kept"_s, data, std::nullopt); }).first, 400);
        const Json fine{{"number", "2"}};
        try {
            stores.postgres.createMany(kShop, jobs, {{u"fine"_s, &fine, nullptr}, {u"nul"_s, &data, nullptr}},
                                       Json::array());
            ADD_FAILURE() << "a write of many took the NUL";
        } catch (const server::BulkWriteError &error) {
            EXPECT_EQ(error.index(), 1u);
            EXPECT_EQ(error.code(), 400);
        }
    }
    EXPECT_EQ(stores.postgres.countAll(kShop, jobs, {}), 1) << "nothing but the first document was written";
    EXPECT_EQ((*stores.postgres.get(kShop, jobs, u"kept"_s))["number"], "1");
}

TEST(PgDocumentStoreRemovalTest, RemovingByNumberAndAllAnswersAsOnSqlite)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    const ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    DocumentStoreContract stores(*cluster);
    const server::Collection &jobs = stores.jobs();
    const Write before{Kind::CreateMany, nullptr, R"([{"$id":"k1","pin":1},{"$id":"k2","pin":2},{"$id":"k3","pin":3}])",
                       "[]", nullptr};
    const Write after{Kind::CreateMany, nullptr,
                      R"([{"$id":"k4","pin":4},{"$id":"k5","pin":5,"customer":"Müller"},{"$id":"k6","pin":6}])", "[]",
                      nullptr};
    const auto run = [&](server::DocumentStorage &store) {
        std::vector<std::string> answers{applied(store, jobs, before)};
        const qint64 mark = store.lastSequence(kShop, jobs);
        answers.push_back(applied(store, jobs, after));
        // Only the later rows that the filter passes go: k5 stays.
        const server::CompiledQuery passing = server::compileQueries(
            jobs, {uR"({"method":"isNull","attribute":"customer"})"_s});
        store.removeSequences(kShop, jobs, mark + 1, store.lastSequence(kShop, jobs), passing);
        const ListCase everything{"", {}, {}};
        answers.push_back(listed(store, jobs, everything));
        for (int round = 0; round < 2; ++round) {
            const std::optional<Json> last = store.removeAll(kShop, jobs);
            answers.push_back(last ? jsonString(*last, "$id").toStdString() : "none");
            answers.push_back(listed(store, jobs, everything));
        }
        return answers;
    };
    const std::vector<std::string> sqlite = run(stores.sqlite);
    EXPECT_EQ(run(stores.postgres), sqlite);
    ASSERT_EQ(sqlite.size(), 7u);
    EXPECT_TRUE(sqlite[2].starts_with(R"({"total":4,"documents":[{)")) << sqlite[2];
    EXPECT_NE(sqlite[2].find(R"("$id":"k5")"), std::string::npos) << sqlite[2];
    EXPECT_EQ(sqlite[2].find(R"("$id":"k6")"), std::string::npos) << sqlite[2];
    EXPECT_EQ(sqlite[3], "k5");
    EXPECT_TRUE(sqlite[4].starts_with(R"({"total":0,"documents":[]})")) << sqlite[4];
    EXPECT_EQ(sqlite[5], "none");
}

// Waits until a statement of another connection waits for a lock; false after ten seconds.
bool someoneWaits(server::PgDatabase &db)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (db.query("SELECT count(*) FROM pg_locks WHERE NOT granted").integer(0, 0) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PgDocumentStoreConcurrencyTest, OfTwoConnectionsCreatingOneIdOneWinsTheOtherGetsSqlitesConflict)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    DocumentStoreContract stores(*cluster);
    const server::Collection &jobs = stores.jobs();
    server::PgDatabase secondDb(stores.postgresUri);
    PgDocumentStore second(secondDb, stores.schema);
    const Write first{Kind::Create, "same", R"({"number":"first"})", "[]", nullptr};
    const Write other{Kind::Create, "same", R"({"number":"second"})", "[]", nullptr};

    std::string otherAnswer;
    std::thread otherWriter;
    bool waited = false;
    stores.postgres.transaction([&] {
        applied(stores.postgres, jobs, first);
        otherWriter = std::thread([&] { otherAnswer = applied(second, jobs, other); });
        // The other insert waits for this transaction to decide on the id.
        waited = someoneWaits(stores.postgresDb);
    });
    otherWriter.join();
    EXPECT_TRUE(waited);

    applied(stores.sqlite, jobs, first);
    const std::string sqliteAnswer = applied(stores.sqlite, jobs, other);
    EXPECT_EQ(sqliteAnswer, "409 document_already_exists");
    EXPECT_EQ(otherAnswer, sqliteAnswer);
    const std::optional<Json> kept = second.get(kShop, jobs, u"same"_s);
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["number"], "first");
}

TEST(PgDocumentStoreTransactionTest, RefusedWritesInsideACallersTransactionUndoThemselvesAlone)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    DocumentStoreContract stores(*cluster);
    const server::Collection &jobs = stores.jobs();
    PgDocumentStore &store = stores.postgres;
    applied(store, jobs, {Kind::Create, "kept", R"({"number":"kept"})", "[]", nullptr});
    std::vector<std::string> refusals;
    store.transaction([&] {
        refusals.push_back(applied(store, jobs, {Kind::Create, "kept", R"({"number":"again"})", "[]", nullptr}));
        refusals.push_back(applied(
            store, jobs, {Kind::CreateMany, nullptr, R"([{"$id":"m1"},{"$id":"kept"},{"$id":"m2"}])", "[]", nullptr}));
        applied(store, jobs, {Kind::Create, "after", R"({"number":"after"})", "[]", nullptr});
    });
    EXPECT_EQ(refusals, (std::vector<std::string>{"409 document_already_exists", "at 1 409 document_already_exists"}));
    EXPECT_TRUE(store.get(kShop, jobs, u"after"_s));
    EXPECT_FALSE(store.get(kShop, jobs, u"m1"_s));
    EXPECT_EQ(store.countAll(kShop, jobs, {}), 2);
}

// What one store's unit of work did, step by step, as the services rely on it: nested transactions join the
// outermost one, a failure anywhere undoes all of it, and work registered to follow the commit runs once, after the
// outermost commit, never after a rollback, and may write in a transaction of its own.
std::vector<std::string> unitOfWork(server::DocumentStorage &store, const server::Collection &jobs)
{
    std::vector<std::string> log;
    const auto create = [&](const char *id) { applied(store, jobs, {Kind::Create, id, "{}", "[]", nullptr}); };
    const auto stored = [&](const char *id) { return store.get(kShop, jobs, QString::fromUtf8(id)).has_value(); };
    const auto note = [&](std::string step) { log.push_back(std::move(step)); };

    store.transaction([&] {
        create("u1");
        store.transaction([&] {
            create("u2");
            store.afterCommit([&] {
                note(std::string("after commit: ") + (store.inTransaction() ? "inside" : "outside") +
                     (stored("u2") ? ", u2 stored" : ", u2 missing"));
                store.transaction([&] { create("u3"); });
            });
        });
        note(std::string("inner returned: ") + (store.inTransaction() ? "inside" : "outside"));
    });
    note(std::string("u3 ") + (stored("u3") ? "stored" : "missing"));

    try {
        store.transaction([&] {
            create("r1");
            store.afterCommit([&] { note("after a rollback"); });
            store.transaction([&] {
                create("r2");
                throw std::runtime_error("midway");
            });
        });
    } catch (const std::runtime_error &error) {
        note(std::string("failed ") + error.what());
    }
    note(std::string("r1 ") + (stored("r1") ? "stored" : "missing") + ", r2 " + (stored("r2") ? "stored" : "missing"));

    store.afterCommit([&] { note("outside a transaction: at once"); });
    try {
        store.takeTurn("anything");
    } catch (const std::logic_error &) {
        note("no turn outside a transaction");
    }
    const int answer = store.transaction([&] {
        store.takeTurn("anything");
        return 42;
    });
    note("answered " + std::to_string(answer));
    return log;
}

// A turn held long (a restore's) makes another server's wait for it end within the bound with a refusal, and its
// transaction undone; another key's turn is free meanwhile, and the same key's once the holder is done.
TEST(StoreTurnTest, AWaitForAHeldTurnIsRefusedWithinItsBound)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    DocumentStoreContract stores(*cluster);
    server::PgDatabase otherDb(stores.postgresUri);
    server::PgDocumentStore other(otherDb, stores.schema);
    const auto create = [&](server::PgDocumentStore &store, const char *id) {
        applied(store, stores.jobs(), {Kind::Create, id, "{}", "[]", nullptr});
    };
    stores.postgres.transaction([&] {
        stores.postgres.takeTurn("shop:ulm");
        QElapsedTimer waited;
        waited.start();
        try {
            other.transaction([&] {
                create(other, "wartend");
                other.takeTurn("shop:ulm");
            });
            ADD_FAILURE() << "the held turn was taken";
        } catch (const server::ApiError &error) {
            EXPECT_EQ(error.code(), 503);
            EXPECT_NE(error.message().indexOf(QStringLiteral("Bitte gleich noch einmal versuchen")), -1);
        }
        EXPECT_GE(waited.elapsed(), server::PgDocumentStore::kTurnWaitMs - 100);
        EXPECT_LT(waited.elapsed(), server::PgDocumentStore::kTurnWaitMs + 3000);
        other.transaction([&] {
            other.takeTurn("shop:neu-ulm");
            create(other, "daneben");
        });
    });
    other.transaction([&] { other.takeTurn("shop:ulm"); });
    EXPECT_FALSE(other.get(kShop, stores.jobs(), QStringLiteral("wartend")).has_value());
    EXPECT_TRUE(other.get(kShop, stores.jobs(), QStringLiteral("daneben")).has_value());
}

TEST(StoreUnitOfWorkTest, BothStoresJoinUndoAndFollowTheOutermostCommitAlike)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    DocumentStoreContract stores(*cluster);
    const std::vector<std::string> sqlite = unitOfWork(stores.sqlite, stores.jobs());
    EXPECT_EQ(unitOfWork(stores.postgres, stores.jobs()), sqlite);
    EXPECT_EQ(sqlite,
              (std::vector<std::string>{"inner returned: inside", "after commit: outside, u2 stored", "u3 stored",
                                        "failed midway", "r1 missing, r2 missing", "outside a transaction: at once",
                                        "no turn outside a transaction", "answered 42"}));
}

TEST(StoreUnitOfWorkTest, DatabasesOfTeamsAnswerAsOnSqlite)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    DocumentStoreContract stores(*cluster);
    const server::DatabaseInfo databases[] = {{"shop-b", "tpl", u"team-b"_s},
                                              {"shop-a", "tpl", u"team-a"_s},
                                              {"own", "tpl", {}},
                                              {"shop-a2", "tpl", u"team-a"_s}};
    for (server::DocumentStorage *store : {static_cast<server::DocumentStorage *>(&stores.sqlite),
                                           static_cast<server::DocumentStorage *>(&stores.postgres)}) {
        for (const server::DatabaseInfo &database : databases)
            store->registerDatabase(database);
    }
    const QStringList teams{u"team-b"_s, u"nobody"_s, QString(), u"team-a"_s};
    const QStringList sqlite = stores.sqlite.databaseIdsOfTeams(teams);
    EXPECT_EQ(stores.postgres.databaseIdsOfTeams(teams), sqlite);
    EXPECT_EQ(sqlite, (QStringList{u"shop-b"_s, u"shop-a"_s, u"shop-a2"_s}));
}

// Whether the document is there for a read run on the threads.
QCoro::Task<bool> foundOn(server::WorkerThreads *threads, const PgDocumentStore *store, QString id)
{
    const server::Collection *jobs = store->collection(kShop, "jobs");
    auto reading = threads->run([store, jobs, id] { return store->get(kShop, *jobs, id).has_value(); });
    co_return co_await reading;
}

// How a list run on the threads ends: "listed", or the refusal it threw there.
QCoro::Task<std::string> listedOn(server::WorkerThreads *threads, const PgDocumentStore *store,
                                  const server::CompiledQuery *query)
{
    const server::Collection *jobs = store->collection(kShop, "jobs");
    auto listing = threads->run([store, jobs, query] { store->list(kShop, *jobs, *query); });
    std::string answer = "listed";
    try {
        co_await listing;
    } catch (const server::ApiError &error) {
        answer = refusalOf(error);
    }
    co_return answer;
}

TEST(PgReaderPoolTest, ReadsBesideTheWriterSeeWhatWasCommittedAndOutliveARefusedRead)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    DocumentStoreContract stores(*cluster);
    const server::Collection &jobs = stores.jobs();
    const QString uri = stores.postgresUri;
    PgDocumentStore store(stores.postgresDb, stores.schema,
                          [uri] { return std::make_unique<server::PgDatabase>(uri); });
    const std::unique_ptr<server::WorkerThreads> readers = store.readers(1);
    std::vector<bool> seen;
    store.transaction([&] {
        applied(store, jobs, {Kind::Create, "fresh", "{}", "[]", nullptr});
        seen.push_back(store.get(kShop, jobs, u"fresh"_s).has_value());
        seen.push_back(QCoro::waitFor(foundOn(readers.get(), &store, u"fresh"_s)));
    });
    seen.push_back(QCoro::waitFor(foundOn(readers.get(), &store, u"fresh"_s)));
    const server::CompiledQuery unknownCursor = server::compileQueries(
        jobs, {uR"({"method":"cursorAfter","values":["nobody"]})"_s});
    EXPECT_EQ(QCoro::waitFor(listedOn(readers.get(), &store, &unknownCursor)), "400 general_cursor_not_found");
    seen.push_back(QCoro::waitFor(foundOn(readers.get(), &store, u"fresh"_s)));
    // The writer sees its own write at once, the pool's connection only once it committed, and reads on after a
    // refused read.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, true}));
}

// A server's back office on a PostgreSQL database several servers share: its own connection, store, services and
// functions, over the bundled schema.
class BackOfficeServer
{
public:
    BackOfficeServer(const QString &uri, const server::ProjectSchema &schema)
        : db(uri)
        , store(db, schema, [uri] { return std::make_unique<server::PgDatabase>(uri); })
        , documents(store, changes)
    {
        store.createSystemTables();
        server::registerProjectFunctions(functions);
        server::registerJobBookingActions(functions, store, documents);
        changes.subscribe([this](const server::ChangeEvent &event) {
            heard.push_back(event.collectionId + '/' + event.documentId + (db.inTransaction() ? " early" : ""));
        });
    }

    // What the back office answers the caller.
    Json call(const server::Caller &caller, const Json &body)
    {
        server::FunctionRequest request;
        request.caller = caller;
        request.functionId = QLatin1String(server::functions::kBackOfficeId);
        request.body = dumpJson(body);
        const server::AsyncFunctionHandler *handler = functions.handler(request.functionId);
        return *tryParseJson(QCoro::waitFor((*handler)(request)).body);
    }

    server::PgDatabase db;
    server::PgDocumentStore store;
    server::ChangeHub changes;
    server::DocumentsService documents;
    server::FunctionRegistry functions;
    std::vector<std::string> heard; // the changes the hub told, "early" for one told before its commit
};

// One shop with a job, a product with two pieces (one used by another job) and a storage place, written by the
// first of two servers on one database.
class PgBackOfficeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PostgresCluster *cluster = clusterOrSkip();
        if (!cluster)
            GTEST_SKIP();
        const QString uri = cluster->createDatabase();
        m_first = std::make_unique<BackOfficeServer>(uri, m_schema);
        m_second = std::make_unique<BackOfficeServer>(uri, m_schema);
        server::DocumentStorage &store = m_first->store;
        const server::DatabaseInfo main{
            server::ProjectSchema::mainDatabaseId, server::ProjectSchema::mainDatabaseId, {}};
        store.registerDatabase(main);
        store.registerDatabase(m_shop);
        const Json permissions = server::teamPermissions(kTeam);
        store.create(main, *store.collection(main, server::ProjectSchema::storesCollectionId), kStore,
                     {{"storeName", "Laden"}, {"teamID", kTeam.toStdString()}, {"storeSpecificDatabase", m_shop.id}},
                     permissions);
        const auto put = [&](const char *collection, const char *id, const Json &data) {
            store.create(m_shop, *store.collection(m_shop, collection), QString::fromUtf8(id), data, permissions);
        };
        put(backend_ids::collection::kJobs, "job1", {{"number", "101"}});
        put(backend_ids::collection::kJobs, "job2", {{"number", "102"}});
        put(backend_ids::collection::kProducts, "product1", {{"service", false}, {"warnAt", 0}});
        put(backend_ids::collection::kPieces, "piece1", {{"partInfoId", "product1"}, {"used", false}});
        put(backend_ids::collection::kPieces, "piece2",
            {{"partInfoId", "product1"}, {"used", true}, {"targetId", "job9"}, {"targetNumber", "109"}});
        put(backend_ids::collection::kStoragePlaces, "place1", {{"name", "Fach 1"}});
        m_first->heard.clear();
    }

    static Json booking(const char *job, const char *number, const Json &pieces, const Json &places = Json())
    {
        return {{"action", "bookForJob"},
                {"storeID", kStore.toStdString()},
                {"jobID", job},
                {"jobNumber", number},
                {"pieces", {{"book", pieces}}},
                {"places", places.is_null() ? Json() : Json{{"take", places}}}};
    }

    Json stored(const char *collection, const char *id) const
    {
        server::DocumentStorage &store = m_first->store;
        return *store.get(m_shop, *store.collection(m_shop, collection), QString::fromUtf8(id));
    }

    static inline const QString kTeam = u"team1"_s;
    static inline const QString kStore = u"store1"_s;
    const server::ProjectSchema &m_schema = server::ProjectSchema::bundled();
    const server::DatabaseInfo m_shop{"shopdb1", server::ProjectSchema::storeTemplateId, kTeam};
    const server::Caller m_staff = server::back_office::staffOfTeam(u"tester"_s, kTeam);
    std::unique_ptr<BackOfficeServer> m_first;
    std::unique_ptr<BackOfficeServer> m_second;
};

TEST_F(PgBackOfficeTest, ABookingRefusedMidwayLeavesNothingAndIsNeverHeard)
{
    // The place is taken and piece1 booked before piece2, used by another job, refuses the whole booking.
    const Json answer = m_first->call(m_staff, booking("job1", "101", {"piece1", "piece2"}, {"place1"}));
    EXPECT_EQ(answer, (Json{{"error", "Produkt mit der ID piece2 nicht verfügbar"}}));
    EXPECT_EQ(stored(backend_ids::collection::kPieces, "piece1")["used"], false);
    EXPECT_TRUE(stored(backend_ids::collection::kStoragePlaces, "place1")["jobID"].is_null());
    EXPECT_EQ(m_first->heard, std::vector<std::string>{});
}

TEST_F(PgBackOfficeTest, ABookingInACallersTransactionIsHeardOnlyOnceThatCommitted)
{
    std::vector<std::string> heardInside;
    m_first->store.transaction([&] {
        const Json answer = m_first->call(m_staff, booking("job1", "101", {"piece1"}, {"place1"}));
        EXPECT_EQ(answer["pieces"]["booked"], Json::array({"piece1"})) << dumpJson(answer).toStdString();
        heardInside = m_first->heard;
    });
    EXPECT_EQ(heardInside, std::vector<std::string>{});
    const std::string product = std::string(backend_ids::collection::kProducts) + "/product1";
    EXPECT_EQ(m_first->heard,
              (std::vector<std::string>{std::string(backend_ids::collection::kStoragePlaces) + "/place1",
                                        std::string(backend_ids::collection::kPieces) + "/piece1", product}));
}

TEST_F(PgBackOfficeTest, OfTwoServersBookingOnePieceOneWinsTheOtherIsRefused)
{
    Json won;
    Json lost;
    std::thread other;
    bool waited = false;
    m_first->store.transaction([&] {
        won = m_first->call(m_staff, booking("job1", "101", {"piece1"}));
        other = std::thread([&] { lost = m_second->call(m_staff, booking("job2", "102", {"piece1"})); });
        // The other server's booking waits for the m_shop's turn until this one committed.
        waited = someoneWaits(m_first->db);
    });
    other.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(won["pieces"]["booked"], Json::array({"piece1"})) << dumpJson(won).toStdString();
    EXPECT_EQ(lost, (Json{{"error", "Produkt mit der ID piece1 nicht verfügbar"}}));
    const Json piece = stored(backend_ids::collection::kPieces, "piece1");
    EXPECT_EQ(piece["used"], true);
    EXPECT_EQ(piece["targetId"], "job1");
}

// The jobs of kJobsSchema with one attribute more, which the search index covers too, an index on it, and the index
// on the number no more.
std::string grownSchema()
{
    Json schema = *tryParseJson(QByteArray(kJobsSchema));
    Json &jobs = schema["collections"][0];
    jobs["attributes"].push_back({{"key", "note"}, {"type", "string"}, {"size", 200}});
    jobs["indexes"][2]["attributes"].push_back("note");
    jobs["indexes"][0] = {{"key", "by_note"}, {"type", "key"}, {"attributes", {"note"}}};
    return dumpJson(schema).toStdString();
}

TEST(PgDocumentStoreSchemaTest, AnAttributeTheSchemaGainedIsAddedOnceByServersStartingTogether)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    const QString uri = cluster->createDatabase();
    const server::ProjectSchema before = schemaOf(kJobsSchema);
    {
        server::PgDatabase db(uri);
        PgDocumentStore store(db, before);
        store.createSystemTables();
        store.registerDatabase(kShop);
        store.create(kShop, *before.collection("tpl", "jobs"), u"old"_s, Json{{"customer", "Alte Mühle"}},
                     Json::array());
    }
    const std::string grown = grownSchema();
    const server::ProjectSchema after = schemaOf(grown.c_str());
    constexpr int kServers = 4;
    std::atomic<int> ready{0};
    std::vector<std::string> failures(kServers);
    std::vector<std::thread> servers;
    for (int i = 0; i < kServers; ++i) {
        servers.emplace_back([&, i] {
            try {
                server::PgDatabase db(uri);
                PgDocumentStore store(db, after);
                ++ready;
                while (ready < kServers)
                    std::this_thread::yield();
                store.createSystemTables();
                store.ensureAllTables();
            } catch (const std::exception &error) {
                failures[std::size_t(i)] = error.what();
            }
        });
    }
    for (std::thread &thread : servers)
        thread.join();
    EXPECT_EQ(failures, std::vector<std::string>(kServers));

    server::PgDatabase db(uri);
    PgDocumentStore store(db, after);
    const server::Collection &jobs = *after.collection("tpl", "jobs");
    store.create(kShop, jobs, u"new"_s, Json{{"customer", "Neue Mühle"}, {"note", "Kette gerissen"}}, Json::array());
    const QString table = db.query("SELECT table_name FROM collection_tables").text(0, 0);
    EXPECT_EQ(db.query("SELECT count(*) FROM pg_attribute WHERE attrelid = to_regclass($1) AND attname LIKE '%note' "
                       "AND NOT attisdropped",
                       {table})
                  .integer(0, 0),
              2); // its value and its folded copy
    // The indexes the schema declares now, the table's keys, the arrays' elements and the search text.
    const server::PgResult indexes = db.query(
        "SELECT indexname FROM pg_indexes WHERE tablename = $1 ORDER BY indexname", {table});
    QStringList names;
    for (int row = 0; row < indexes.rows(); ++row)
        names.append(indexes.text(row, 0).mid(table.size()));
    EXPECT_EQ(names,
              (QStringList{u"_by_note"_s, u"_id_key"_s, u"_pkey"_s, u"_search"_s, u"_v_counts_elements"_s,
                           u"_v_parts_elements"_s}));
    // A search needle is looked up in the search text's trigram index, whatever the needle.
    db.exec("SET enable_seqscan = off");
    const server::PgResult plan = db.query(
        u"EXPLAIN SELECT 1 FROM %1 WHERE search_text LIKE $1"_s.arg(server::postgresName(table)).toStdString(),
        {u"%kette%"_s});
    QStringList steps;
    for (int row = 0; row < plan.rows(); ++row)
        steps.append(plan.text(row, 0));
    EXPECT_TRUE(steps.join(u'\n').contains(table + u"_search"_s)) << steps.join(u'\n').toStdString();
    db.exec("RESET enable_seqscan");
    // The old document reads the new attribute as null; the search text covers it for both.
    const auto ids = [&](const char *query) {
        std::vector<QString> found;
        for (const Json &document :
             store.list(kShop, jobs, server::compileQueries(jobs, {QString::fromUtf8(query)})).documents)
            found.push_back(jsonString(document, "$id"));
        return found;
    };
    EXPECT_EQ(ids(R"({"method":"isNull","attribute":"note"})"), std::vector<QString>{u"old"_s});
    EXPECT_EQ(ids(R"({"method":"search","attribute":"note","values":["kette"]})"), std::vector<QString>{u"new"_s});
    EXPECT_EQ(ids(R"({"method":"contains","attribute":"customer","values":["mühle"]})"),
              (std::vector<QString>{u"old"_s, u"new"_s}));
}

// Texts whose words only Qt's character tables split right: combining marks, numbers that are no digits, letters
// beyond UTF-16's first plane (which fulltextMatches sees as two halves), scripts other than Latin.
const char *const kWordTexts[] = {
    "Fahrrad-Reparatur", "e\u0301clair", "Größe 2² und ½ Liter", "Ⅻ Uhr",    "東京タワー", "𝐀𝐁𝐂 bold",
    "O'Brien_Werk",      "Müller🚲Bau",   "тест кириллица",       "١٢٣ عربي", "   "};

struct WordSearch
{
    const char *value;
    std::vector<const char *> ids;
};

const WordSearch kWordSearches[] = {
    {"reparatur", {"w0"}},
    {"FAHRRAD", {"w0"}},
    {"e", {"w1"}},
    {"clair", {"w1"}},
    {"\u00e9clair", {}},
    {"2²", {"w2"}},
    {"½", {"w2"}},
    {"ⅻ", {"w3"}},
    {"東京", {"w4"}},
    {"タワー", {}},
    {"bold", {"w5"}},
    {"𝐀𝐁𝐂", {}},
    {"brien werk", {"w6"}},
    {"o", {"w6"}},
    {"bau", {"w7"}},
    {"КИР", {"w8"}},
    {"١٢٣", {"w9"}},
    {"\"fahrrad reparatur\"", {"w0"}},
    {"\"o brien werk\"", {"w6"}},
    {"\"2² und\"", {"w2"}},
    {"\"und 2²\"", {}},
    {"", {}},
    {"\"\"", {}},
};

TEST(PgDocumentStoreSearchTest, WordsAreTheWordsSqliteSees)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    const ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    DocumentStoreContract stores(*cluster);
    const server::Collection &jobs = stores.jobs();
    for (std::size_t i = 0; i < std::size(kWordTexts); ++i) {
        const std::string id = "w" + std::to_string(i);
        const std::string data = dumpJson(Json{{"customer", kWordTexts[i]}}).toStdString();
        const Write write{Kind::Create, id.c_str(), data.c_str(), "[]", nullptr};
        ASSERT_EQ(applied(stores.postgres, jobs, write), applied(stores.sqlite, jobs, write));
    }
    for (const WordSearch &search : kWordSearches) {
        SCOPED_TRACE(search.value);
        const std::string query = R"({"method":"search","attribute":"customer","values":[)" +
            dumpJson(Json(search.value)).toStdString() + "]}";
        const ListCase list{"", {query.c_str()}, {}};
        const std::string sqlite = listed(stores.sqlite, jobs, list);
        EXPECT_EQ(listed(stores.postgres, jobs, list), sqlite);
        EXPECT_EQ(idsOf(sqlite), std::vector<std::string>(search.ids.begin(), search.ids.end()));
    }
}

// The plans of a list's statements as PostgreSQL ran them, read from the cluster's log: auto_explain logs every
// statement of the connection with its plan and what each step found.
class RanPlans
{
public:
    RanPlans(PostgresCluster &cluster, server::PgDatabase &connection)
        : m_log(cluster.logFile())
        , m_connection(connection)
    {
        m_connection.exec("LOAD 'auto_explain'");
        m_connection.exec("SET auto_explain.log_min_duration = 0");
        m_connection.exec("SET auto_explain.log_analyze = on");
    }
    ~RanPlans() { m_connection.exec("SET auto_explain.log_min_duration = -1"); }

    // The plans of the statements `work` runs, one text each.
    template <typename Work>
    QStringList of(Work &&work)
    {
        const qint64 before = QFileInfo(m_log).size();
        work();
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(before))
            return {};
        QStringList plans = QString::fromUtf8(file.readAll()).split(u"plan:"_s);
        plans.removeFirst();
        return plans;
    }

private:
    QString m_log;
    server::PgDatabase &m_connection;
};

// The steps of a plan that read a table or an index, without their conditions.
QString scans(const QString &plan)
{
    QStringList steps;
    for (const QString &line : plan.split(u'\n')) {
        if (line.contains(u"Scan"_s))
            steps.append(line.trimmed());
    }
    return steps.join(u'\n');
}

// The rows a plan's step on the index found, or -1 where it does not read the index.
qint64 rowsFromIndex(const QString &plan, const QString &index)
{
    const QRegularExpression step(u"Index Scan on %1 .*actual time=[0-9.]+ rows=(\\d+)"_s.arg(index));
    const QRegularExpressionMatch found = step.match(plan);
    return found.hasMatch() ? found.captured(1).toLongLong() : -1;
}

// 20,000 jobs of about 1 KB whose numbers all start with "12" and whose customers all hold "ller" after an umlaut or
// none, placed in "Fach #0" to "Fach #999": a needle of signs and umlauts finds its few jobs in the trigram index only
// if pg_trgm sees those characters, or the index names most rows (or is passed over for a sequential scan).
TEST(PgDocumentStoreSearchTest, SearchAndContainsReadTheirFewJobsFromTheTrigramIndex)
{
    PostgresCluster *cluster = clusterOrSkip();
    if (!cluster)
        GTEST_SKIP();
    const server::ProjectSchema schema = schemaOf(kJobsSchema);
    server::PgDatabase db(cluster->createDatabase());
    PgDocumentStore store(db, schema);
    store.createSystemTables();
    store.registerDatabase(kShop);
    const server::Collection &jobs = *schema.collection("tpl", "jobs");
    constexpr int kJobs = 20'000;
    constexpr int kSlice = 2'000;
    const std::array<const char *, 4> names{"Müller", "Keller", "Heller", "Möller"};
    // Rows as wide as a job's: reading every one costs more than the index's few.
    const std::string notes(800, 'n');
    for (int first = 0; first < kJobs; first += kSlice) {
        std::vector<Json> data;
        for (int i = first; i < first + kSlice; ++i) {
            // Möller is every hundredth customer.
            const char *name = names[i % 100 == 0 ? 3 : i % 3];
            data.push_back(Json{{"number", std::to_string(120'000 + i)},
                                {"customer", std::string(name) + " Fach #" + std::to_string(i % 1000)},
                                {"extra", Json{{"notiz", notes}}}});
        }
        std::vector<server::NewDocument> documents;
        for (int i = 0; i < kSlice; ++i)
            documents.push_back({u"j%1"_s.arg(first + i), &data[std::size_t(i)]});
        store.copyMany(kShop, jobs, documents, Json::array());
    }
    // As autovacuum does after such a write: the planner knows the table.
    db.exec("ANALYZE");
    const QString index = db.query("SELECT table_name FROM collection_tables WHERE collection_id = 'jobs'").text(0, 0) +
        u"_search"_s;

    struct Needle
    {
        std::vector<const char *> queries;
        qint64 matches;
        std::size_t statements; // the page, and the count only where the page is full
    };
    // "#12" is in Fach #12 and #120 to #129; Möller in every hundredth job. A page that is not full holds the last
    // matches: no count.
    const Needle needles[] = {
        {{R"({"method":"contains","attribute":"customer","values":["#12"]})"}, 11 * kJobs / 1000, 2},
        {{R"({"method":"or","values":[{"method":"contains","attribute":"number","values":["#12"]},
            {"method":"contains","attribute":"customer","values":["#12"]}]})"},
         11 * kJobs / 1000,
         2},
        {{R"({"method":"search","attribute":"customer","values":["Möller"]})"}, kJobs / 100, 2},
        {{R"({"method":"search","attribute":"customer","values":["Möller"]})", R"({"method":"limit","values":[500]})"},
         kJobs / 100,
         1},
    };
    RanPlans plans(*cluster, db);
    for (const Needle &needle : needles) {
        SCOPED_TRACE(needle.queries.front());
        QStringList queries;
        for (const char *query : needle.queries)
            queries.append(QString::fromUtf8(query));
        server::DocumentPage page;
        const QStringList ran = plans.of(
            [&] { page = store.list(kShop, jobs, server::compileQueries(jobs, queries)); });
        EXPECT_EQ(page.total, needle.matches);
        ASSERT_EQ(std::size_t(ran.size()), needle.statements);
        for (const QString &plan : ran) {
            SCOPED_TRACE(scans(plan).toStdString());
            EXPECT_FALSE(plan.contains(u"Seq Scan"_s));
            // The index names the jobs that match and few others, which the exact condition then drops.
            const qint64 found = rowsFromIndex(plan, index);
            EXPECT_GE(found, needle.matches);
            EXPECT_LE(found, 2 * needle.matches);
        }
    }
}

} // namespace
} // namespace corvalind::testing
