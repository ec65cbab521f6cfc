#include "world.h"

#include "server/server_app.h"
#include "server/storage/json_text.h"
#include "server/storage/sqlite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;
namespace json_text = server::json_text;

// ---- Single values against the serialiser that wrote every answer so far ----

// Texts as an answer carries them: UTF-8 in every length, what must be escaped, and invalid UTF-8 (replaced).
const std::vector<std::string> kTexts = {
    "",
    "plain",
    "Müller & Söhne, Straße 5",
    "emoji 😀 and 中文 and a combining a\xcc\x88",
    "quote \" backslash \\ slash / apostrophe '",
    "line\nbreak\ttab\rreturn\bback\fform",
    std::string("nul \0 inside", 12),
    "control \x01 \x1f and delete \x7f",
    "</script><b onclick=\"x\">",
    R"({"looks":"like json","n":[1,2]})",
    "cut \xc3",
    "lone continuation \x80 here",
    "overlong \xc0\xaf slash",
    "surrogate \xed\xa0\x80 encoded",
    "beyond \xf4\x90\x80\x80 the last code point",
    "last code point \xf4\x8f\xbf\xbf",
};

TEST(AnswerText, TextsAreWrittenAsTheSerialiserWritesThem)
{
    for (const std::string &text : kTexts) {
        std::string written;
        json_text::appendString(written, text);
        EXPECT_EQ(QByteArray::fromStdString(written), dumpJson(Json(text))) << text;
    }
}

// Long runs of plain text are looked at several bytes at a time: a byte to escape, a sequence of UTF-8 or a broken one
// is found wherever it stands in the run, across the blocks' bounds too.
TEST(AnswerText, TextsWithASpecialByteAnywhereAreWrittenAsTheSerialiserWritesThem)
{
    const std::vector<std::string> specials = {"\"",       "\\",   "\n",   "\x1f",        std::string("\0", 1),
                                               "\x7f",     "ä",    "€",    "😀",           "\xc3",
                                               "\xe2\x82", "\x80", "\xff", "\xed\xa0\x80"};
    const std::string plain = "Fach 12 iPhone 12 Kim Becker";
    for (const std::string &special : specials) {
        for (std::size_t at = 0; at <= 18; ++at) {
            for (const std::string &text :
                 {plain.substr(0, at) + special + plain.substr(at),
                  plain.substr(0, at) + special + special + plain.substr(0, 3), plain.substr(0, at) + special}) {
                std::string written = "before ";
                json_text::appendString(written, text);
                EXPECT_EQ(QByteArray::fromStdString(written), "before " + dumpJson(Json(text)))
                    << QByteArray::fromStdString(text).toHex().constData();
            }
        }
    }
}

TEST(AnswerText, NumbersAreWrittenAsTheSerialiserWritesThem)
{
    const std::vector<qint64> integers = {
        0, -1, 42, 9007199254740993LL, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    for (const qint64 value : integers) {
        std::string written;
        json_text::appendInteger(written, value);
        EXPECT_EQ(QByteArray::fromStdString(written), dumpJson(Json(value))) << value;
    }
    const std::vector<double> reals = {0.0,
                                       -0.0,
                                       0.1,
                                       2.5,
                                       100.0,
                                       1e-7,
                                       1e300,
                                       -123456.789,
                                       5e-324,
                                       1e21,
                                       1.0 / 3,
                                       -7.0,
                                       1e14,
                                       999999999999999.0,
                                       -999999999999999.0,
                                       1e15,
                                       4503599627370496.5,
                                       9007199254740992.0,
                                       std::nan(""),
                                       std::numeric_limits<double>::infinity()};
    for (const double value : reals) {
        std::string written;
        json_text::appendReal(written, value);
        EXPECT_EQ(QByteArray::fromStdString(written), dumpJson(Json(value))) << value;
    }
}

// Amounts of one or two decimals are written without the serialiser's search: every such amount the short way
// takes, negative ones too, and its neighbours one step away (which are not such amounts), against the serialiser.
TEST(AnswerText, AmountsWithDecimalsAreWrittenAsTheSerialiserWritesThem)
{
    constexpr qint64 kUnits = qint64(1) << 20; // the largest amounts the short way takes, and a little beyond
    std::string written;
    for (const double scale : {10.0, 100.0}) {
        for (qint64 units = -kUnits - 2; units <= kUnits + 2; ++units) {
            const double amount = double(units) / scale;
            for (const double value : {amount, std::nextafter(amount, 1e300), std::nextafter(amount, -1e300)}) {
                if (units % 97 != 0 && value != amount)
                    continue; // the neighbours of every 97th amount only: they take the long way anyway
                written.clear();
                json_text::appendReal(written, value);
                const QByteArray expected = dumpJson(Json(value));
                if (QByteArrayView(written.data(), qsizetype(written.size())) != expected) {
                    ADD_FAILURE() << written << " instead of " << expected.constData() << " for " << units << " / "
                                  << scale;
                    return;
                }
            }
        }
    }
}

// Stored JSON goes into the answer as it is when it is JSON, and as the fallback when it is not: the full parser
// decides the same for every case.
TEST(AnswerText, StoredJsonIsTakenOnlyWhenItIsJson)
{
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const std::vector<std::string> stored = {
        "[1,2]",
        " [ ] ",
        R"({"a":[{"b":null,"c":true,"d":false}],"e":-0.5e+3})",
        R"(["\u00e4","\ud83d\ude00","\"\\\/\b\f\n\r\t"])",
        deep,
        "",
        "[1,]",
        "[01]",
        "[1.]",
        "[-]",
        "[1e]",
        "{\"a\" 1}",
        "{a:1}",
        "[\"\\ud800\"]",
        "[\"\\x41\"]",
        "[\"raw \x01 control\"]",
        "[\"invalid \xff byte\"]",
        "[1] [2]",
        "[tru]",
        "[\"open]",
        std::string(200, '[') + std::string(199, ']'),
        // Long runs of plain bytes before what decides, inside a block and across the blocks' bounds.
        R"(["eine lange Zeile \n mit Escape","und Ümlaut nach langer Strecke"])",
        "[\"eine lange Zeile mit \x02 Steuerzeichen\"]",
        "[\"eine lange Zeile mit kaputtem \xc3( UTF-8\"]",
        "[\"eine lange Zeile mit \\q falschem Escape\"]",
        "[\"eine lange Zeile, nie geschlossen]",
        "[\"12345678\\u00e412345678\"]",
    };
    for (const std::string &text : stored) {
        std::string written;
        json_text::appendStored(written, text, "FALLBACK");
        EXPECT_EQ(written, Json::accept(text) ? text : "FALLBACK") << text;
    }
}

// ---- Whole answers against the documents as the store reads them ----

// A value of the attribute for the n-th document, cycling through the tables above.
// The n-th of the first texts above that a request may store: a text holding NUL is refused before it is written.
const std::string &storableText(std::size_t n)
{
    static const std::vector<std::string> kStorable = [] {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < 10; ++i)
            if (kTexts[i].find('\0') == std::string::npos)
                texts.push_back(kTexts[i]);
        return texts;
    }();
    return kStorable[n % kStorable.size()];
}

Json valueFor(const server::Attribute &attribute, std::size_t n)
{
    static const std::vector<double> kReals = {0.1, -0.0, 2.5, 1e-7, 1e300, -123456.789, 100.0};
    static const std::vector<qint64> kIntegers = {0, -1, 9007199254740993LL, 120001};
    static const std::vector<std::string> kDates = {"2024-10-17T08:00:00.000+00:00", "2025-03-30T01:30:00.000+01:00"};
    switch (attribute.type) {
    case server::AttributeType::String: {
        // Only valid UTF-8 reaches a stored document (the request is parsed as JSON).
        std::string text = storableText(n);
        return attribute.size > 0 && qint64(text.size()) > attribute.size ? Json("kurz") : Json(text);
    }
    case server::AttributeType::Integer:
        return kIntegers[n % kIntegers.size()];
    case server::AttributeType::Double:
        return kReals[n % kReals.size()];
    case server::AttributeType::Boolean:
        return n % 2 == 0;
    case server::AttributeType::Datetime:
        return kDates[n % kDates.size()];
    case server::AttributeType::Map:
        return Json{{"text", storableText(n)},
                    {"list", {1, 2.5, Json::array({"x", nullptr}), Json::object()}},
                    {"nested", {{"tief", {{"ü", true}}}}}};
    }
    return nullptr;
}

Json documentData(const server::Collection &collection, std::size_t n)
{
    Json data = Json::object();
    std::size_t column = 0;
    for (const auto &attribute : collection.attributes) {
        ++column;
        // Some keys stay unset (null or their default), arrays come empty, with one or with several values.
        if (!attribute.required && (n + column) % 4 == 0)
            continue;
        Json value = valueFor(attribute, n + column);
        if (attribute.array)
            value = (n + column) % 3 == 0 ? Json::array() : Json::array({value, valueFor(attribute, n + column + 1)});
        data[attribute.key] = value;
    }
    return data;
}

// Counts the statements that count a list's matches while it lives (on any connection of the process).
class CountWatch
{
public:
    CountWatch()
    {
        server::setStatementObserver([this](const std::string &sql) {
            if (sql.find("SELECT COUNT(*)") != std::string::npos)
                ++m_counts;
        });
    }
    ~CountWatch() { server::setStatementObserver(nullptr); }
    CountWatch(const CountWatch &) = delete;
    CountWatch &operator=(const CountWatch &) = delete;

    int seen() const { return m_counts; }

private:
    std::atomic<int> m_counts = 0;
};

class AnswerTextTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { s_world = new World; }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }

    static server::DocumentStore &store() { return s_world->server.backend().documents(); }
    static server::DatabaseInfo database() { return *store().database(s_world->shopA.databaseId.toStdString()); }
    static const server::Collection &collection(const char *id) { return *store().collection(database(), id); }
    static QString path(const char *id) { return World::documentsPath(s_world->shopA.databaseId, QLatin1String(id)); }

    // Writes varied documents through the API; their ids.
    static std::vector<QString> writeDocuments(const char *collectionId, std::size_t count)
    {
        std::vector<QString> ids;
        for (std::size_t n = 0; n < count; ++n) {
            const RawReply reply = s_world->http.call(
                "POST", path(collectionId), s_world->ownerA,
                Json{{"documentId", "unique()"}, {"data", documentData(collection(collectionId), n)}});
            EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
            if (reply.status == 201)
                ids.push_back(QString::fromStdString(reply.json()["$id"].get<std::string>()));
        }
        return ids;
    }

    // The list answer as the documents the store reads make it.
    static QByteArray listOfDocuments(const char *collectionId, const QStringList &queries)
    {
        const server::Collection &documents = collection(collectionId);
        const server::DocumentPage page = store().list(database(), documents,
                                                       server::compileQueries(documents, queries));
        return dumpJson(Json{{"total", page.total}, {"documents", page.documents}});
    }

    // A list of 100 documents: its queries, and its address.
    static QStringList pageQueries() { return {dumpJsonString(Json{{"method", "limit"}, {"values", {100}}})}; }
    static QString pageOf(const char *collectionId)
    {
        return path(collectionId) + RawHttp::queryString({parseJson(pageQueries().front())});
    }

    static World *s_world;
};

World *AnswerTextTest::s_world = nullptr;

TEST_F(AnswerTextTest, EveryDocumentIsAnsweredAsItsReadDocumentWouldBeWritten)
{
    for (const char *collectionId : {World::kJobs, backend_ids::collection::kCostEstimates}) {
        SCOPED_TRACE(collectionId);
        const std::vector<QString> ids = writeDocuments(collectionId, 12);
        const server::Collection &documents = collection(collectionId);
        const std::optional<std::vector<std::string>> someKeys = std::vector<std::string>{
            "$id", documents.attributes.back().key, "$permissions", "$collectionId"};
        for (const QString &id : ids) {
            const Json read = *store().get(database(), documents, id);
            EXPECT_EQ(*store().getText(database(), documents, id, {}, std::nullopt), dumpJson(read));
            Json selected = Json::object();
            for (const auto &[key, value] : read.items()) {
                if (std::find(someKeys->begin(), someKeys->end(), key) != someKeys->end())
                    selected[key] = value;
            }
            EXPECT_EQ(*store().getText(database(), documents, id, {}, someKeys), dumpJson(selected));
            // Through the API as well.
            const RawReply reply = s_world->http.call("GET", path(collectionId) + u'/' + id, s_world->ownerA);
            EXPECT_EQ(reply.body, dumpJson(read));
        }
        const RawReply list = s_world->http.call("GET", pageOf(collectionId), s_world->ownerA);
        ASSERT_EQ(list.status, 200);
        EXPECT_EQ(list.body, listOfDocuments(collectionId, pageQueries()));
        EXPECT_EQ(list.json()["documents"].size(), ids.size());
    }
}

// A page with a select holds only the keys it names of each document, as its read document would be written with
// those keys: the first written key not the document's first, only keys every row shares, every key ("*"), none.
TEST_F(AnswerTextTest, APageWithASelectHoldsOnlyTheNamedKeysOfEachDocument)
{
    writeDocuments(World::kJobs, 4);
    const server::Collection &jobs = collection(World::kJobs);
    server::CompiledQuery query = server::compileQueries(jobs, pageQueries());
    const server::DocumentPage page = store().list(database(), jobs, query);
    ASSERT_GE(page.documents.size(), 4u);
    const std::vector<std::vector<std::string>> selects = {
        {"$id", jobs.attributes.back().key, "$permissions", "$collectionId"},
        {jobs.attributes[1].key, jobs.attributes.front().key},
        {"$updatedAt"},
        {"$collectionId", "$databaseId"},
        {"*"},
        {"unbekannt"},
    };
    for (const std::vector<std::string> &select : selects) {
        const bool all = select == std::vector<std::string>{"*"};
        Json documents = Json::array();
        for (const Json &read : page.documents) {
            Json selected = Json::object();
            for (const auto &[key, value] : read.items()) {
                if (all || std::find(select.begin(), select.end(), key) != select.end())
                    selected[key] = value;
            }
            documents.push_back(selected);
        }
        query.select = select;
        EXPECT_EQ(store().listText(database(), jobs, query),
                  dumpJson(Json{{"total", page.total}, {"documents", documents}}))
            << select.front();
    }
}

// A create answers with what it bound, written as text: byte for byte the document the store reads back, for every
// kind of value (escapes, reals, maps, arrays, defaults of keys left out).
TEST_F(AnswerTextTest, ACreateIsAnsweredAsItsStoredDocumentReads)
{
    for (const char *collectionId : {World::kJobs, backend_ids::collection::kCostEstimates}) {
        SCOPED_TRACE(collectionId);
        const server::Collection &documents = collection(collectionId);
        for (std::size_t n = 0; n < 12; ++n) {
            const RawReply reply = s_world->http.call(
                "POST", path(collectionId), s_world->ownerA,
                Json{{"documentId", "unique()"}, {"data", documentData(documents, n)}});
            ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
            const QString id = QString::fromStdString(reply.json()["$id"].get<std::string>());
            EXPECT_EQ(reply.body, dumpJson(*store().get(database(), documents, id))) << n;
        }
    }
}

// A column damaged outside the server costs its own value (as reading it into a document did), never the answer.
TEST_F(AnswerTextTest, ADamagedStoredColumnCostsOnlyItsValue)
{
    const std::vector<QString> ids = writeDocuments(World::kJobs, 3);
    const server::Collection &jobs = collection(World::kJobs);
    const auto listed = std::find_if(jobs.attributes.begin(), jobs.attributes.end(),
                                     [](const server::Attribute &attribute) { return attribute.array; });
    ASSERT_NE(listed, jobs.attributes.end());
    server::SqliteDatabase &db = s_world->server.backend().database();
    auto table = db.prepare("SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
    table.bindAll({s_world->shopA.databaseId, QString::fromLatin1(World::kJobs)});
    ASSERT_TRUE(table.step());
    db.transaction([&] {
        db.prepare(u"UPDATE \"%1\" SET \"v_%2\" = '[1,', permissions = 'nicht lesbar' WHERE id = ?"_s.arg(
                       table.text(0), QString::fromStdString(listed->key)))
            .bind(1, ids[1])
            .run();
    });

    const Json damaged = parseJson(*store().getText(database(), jobs, ids[1], {}, std::nullopt));
    EXPECT_TRUE(damaged[listed->key].is_null());
    EXPECT_EQ(damaged["$permissions"], Json::array());
    const RawReply list = s_world->http.call("GET", pageOf(World::kJobs), s_world->ownerA);
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body, listOfDocuments(World::kJobs, pageQueries()));
    EXPECT_EQ(qint64(list.json()["documents"].size()), list.json()["total"].get<qint64>());
}

// The pages of one list share its total while nothing is written; the page after a write counts it.
TEST_F(AnswerTextTest, PagesOfOneListCountOnceUntilAWrite)
{
    const CountWatch counts;
    const auto post = [](const Json &data) {
        return s_world->http.call("POST", path(World::kJobs), s_world->ownerA,
                                  Json{{"documentId", "unique()"}, {"data", data}});
    };
    Json data = documentData(collection(World::kJobs), 0);
    data["statusID"] = "gezaehlt";
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(post(data).status, 201);
    const auto page = [](int offset) {
        const std::vector<Json> queries = {
            Json{{"method", "equal"}, {"attribute", "statusID"}, {"values", {"gezaehlt"}}},
            Json{{"method", "limit"}, {"values", {2}}}, Json{{"method", "offset"}, {"values", {offset}}}};
        const RawReply reply = s_world->http.call("GET", path(World::kJobs) + RawHttp::queryString(queries),
                                                  s_world->ownerA);
        EXPECT_EQ(reply.status, 200);
        return reply.json();
    };

    const int before = counts.seen();
    EXPECT_EQ(page(0)["total"], 5);
    EXPECT_EQ(page(2)["total"], 5);
    EXPECT_EQ(counts.seen() - before, 1);
    // The last page tells the total itself: nothing counted.
    const Json last = page(4);
    EXPECT_EQ(last["total"], 5);
    EXPECT_EQ(last["documents"].size(), 1u);
    EXPECT_EQ(counts.seen() - before, 1);

    const RawReply added = post(data);
    ASSERT_EQ(added.status, 201);
    EXPECT_EQ(page(2)["total"], 6);
    EXPECT_EQ(counts.seen() - before, 2);
    const std::string id = added.json()["$id"].get<std::string>();
    ASSERT_EQ(
        s_world->http.call("DELETE", path(World::kJobs) + u'/' + QString::fromStdString(id), s_world->ownerA).status,
        204);
    EXPECT_EQ(page(0)["total"], 5);
    EXPECT_EQ(counts.seen() - before, 3);
    // A page beyond the last one tells nothing: counted (the count of the same state is known).
    const Json beyond = page(10);
    EXPECT_EQ(beyond["total"], 5);
    EXPECT_TRUE(beyond["documents"].empty());
    EXPECT_EQ(counts.seen() - before, 3);
}

// A search whose first page holds every match answers its total from that page; a page of a search that is
// full counts (once).
TEST_F(AnswerTextTest, AShortSearchPageIsItsOwnTotal)
{
    const CountWatch counts;
    Json data = documentData(collection(World::kJobs), 1);
    for (int i = 0; i < 4; ++i) {
        data["modell"] = i < 3 ? "Suchgerät Zebra" : "anderes";
        ASSERT_EQ(
            s_world->http
                .call("POST", path(World::kJobs), s_world->ownerA, Json{{"documentId", "unique()"}, {"data", data}})
                .status,
            201);
    }
    const auto search = [](int limit) {
        const std::vector<Json> queries = {Json{{"method", "contains"}, {"attribute", "modell"}, {"values", {"zebra"}}},
                                           Json{{"method", "limit"}, {"values", {limit}}}};
        return s_world->http.call("GET", path(World::kJobs) + RawHttp::queryString(queries), s_world->ownerA).json();
    };
    const int before = counts.seen();
    const Json whole = search(25);
    EXPECT_EQ(whole["total"], 3);
    EXPECT_EQ(whole["documents"].size(), 3u);
    EXPECT_EQ(counts.seen() - before, 0);
    const Json first = search(2);
    EXPECT_EQ(first["total"], 3);
    EXPECT_EQ(first["documents"].size(), 2u);
    EXPECT_EQ(counts.seen() - before, 1);
}

} // namespace
} // namespace corvalind::testing
