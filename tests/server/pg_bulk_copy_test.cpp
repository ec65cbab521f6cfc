// The bulk writer's documents go into PostgreSQL with COPY: each reads back as the same write reads back on SQLite,
// and a taken id is refused at its position with nothing written.

#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_store.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_document_store.h"
#include "server/storage/sqlite.h"
#include "store_pair.h"
#include "support/postgres_test.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

const server::DatabaseInfo kShop{"shop1", "tpl", {}};

// Documents whose texts hold what COPY's text format escapes (backslashes, tabs, line ends, its NULL marker), and
// numbers, stamps, nulls and defaults of every kind.
constexpr const char *kDocuments = R"([
 {"$id":"k1","number":"C:\\Pfad\\50","customer":"Zoë \"Zebra\"\tNeu\r\nZeile 2\u0001","pin":5,"rabatt":-0.0,
  "archived":false,"due":"2026-03-01T10:00:00.000+02:00","parts":["a\\b","\\N","t\tab"],"counts":[1,-2],
  "extra":{"z":"\\N","a":{"b":[1,2.5,"ü\n"]}}},
 {"$id":"k2","number":"\\N","customer":"","pin":null,"rabatt":-1.25e-7,"archived":true,"parts":[],"counts":[]},
 {"$id":"k3","number":"x'); DROP TABLE jobs; --","customer":"50% Rabatt_","pin":123456789012,
  "rabatt":1.7976931348623157e308,"due":"2026-02-28T23:00:00.000-01:00","status":"fertig"},
 {"$id":"k4"}
])";

struct Stores : StorePair
{
    explicit Stores(const QString &uri)
        : StorePair(kJobsSchema, uri, kShop)
    { }
};

// The documents of a list as a write of many takes them: with their rows made ahead or without.
struct NewDocuments
{
    NewDocuments(const server::Collection &collection, const Json &list, bool madeAhead)
    {
        data.reserve(list.size());
        rows.reserve(list.size());
        for (const Json &document : list) {
            Json own = document;
            own.erase("$id");
            data.push_back(std::move(own));
            if (madeAhead)
                rows.push_back(server::DocumentStore::prepareRow(collection, data.back()).values);
        }
        for (std::size_t i = 0; i < list.size(); ++i)
            documents.push_back(
                {QString::fromStdString(list[i].value("$id", "")), &data[i], madeAhead ? &rows[i] : nullptr});
    }

    std::vector<Json> data;
    std::vector<std::vector<server::SqlValue>> rows;
    std::vector<server::NewDocument> documents;
};

class PgBulkCopyTest : public PostgresTest
{
protected:
    void SetUp() override
    {
        PostgresTest::SetUp();
        if (ready())
            m_stores.emplace(m_uri);
    }

    std::optional<Stores> m_stores;
};

// COPY (with the rows made ahead or by the write) and the one statement it falls back to store alike.
TEST_F(PgBulkCopyTest, DocumentsWrittenManyAtOnceReadBackAsOnSqlite)
{
    if (!ready())
        return;
    const ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    const Json list = parseJson(QByteArray(kDocuments));
    const Json permissions = Json::array({"read(\"any\")"});
    const server::Collection &jobs = m_stores->jobs();
    NewDocuments plain(jobs, list, false);
    const std::optional<Json> sqliteLast = m_stores->sqlite.createMany(kShop, jobs, plain.documents, permissions);
    struct Path
    {
        const char *name;
        bool madeAhead;
        bool copy;
    };
    for (const Path path : {Path{"COPY, rows made by the write", false, true},
                            Path{"COPY, rows made ahead", true, true}, Path{"one statement", false, false}}) {
        SCOPED_TRACE(path.name);
        NewDocuments written(jobs, list, path.madeAhead);
        auto &store = m_stores->postgres;
        const std::optional<Json> last = path.copy ? store.copyMany(kShop, jobs, written.documents, permissions)
                                                   : store.createMany(kShop, jobs, written.documents, permissions);
        ASSERT_TRUE(last && sqliteLast);
        EXPECT_EQ(dumpJson(*last), dumpJson(*sqliteLast));
        for (const Json &document : list) {
            const QString id = QString::fromStdString(document["$id"].get<std::string>());
            const std::optional<Json> postgres = m_stores->postgres.get(kShop, jobs, id);
            ASSERT_TRUE(postgres) << id.toStdString();
            EXPECT_EQ(dumpJson(*postgres), dumpJson(*m_stores->sqlite.get(kShop, jobs, id)));
        }
        m_stores->postgres.removeAll(kShop, jobs);
    }
}

// A taken id (of a document there, or of one earlier in the list) is refused at its position; nothing of the list
// is written, and a caller's transaction around the write goes on.
TEST_F(PgBulkCopyTest, ATakenIdIsRefusedAtItsPositionWithNothingWritten)
{
    if (!ready())
        return;
    const server::Collection &jobs = m_stores->jobs();
    m_stores->postgres.create(kShop, jobs, u"da"_s, Json{{"number", "da"}}, Json::array());
    struct Case
    {
        const char *ids;
        std::size_t refusedAt;
    };
    for (const Case &taken : {Case{R"(["n1","n2","da","n3"])", 2}, Case{R"(["n1","n2","n1"])", 2}}) {
        SCOPED_TRACE(taken.ids);
        Json list = Json::array();
        for (const Json &id : parseJson(QByteArray(taken.ids)))
            list.push_back(Json{{"$id", id}, {"number", "neu\t" + id.get<std::string>()}});
        NewDocuments copied(jobs, list, true);
        std::optional<std::size_t> refusedAt;
        m_stores->postgres.transaction([&] {
            try {
                m_stores->postgres.copyMany(kShop, jobs, copied.documents, Json::array());
            } catch (const server::BulkWriteError &error) {
                refusedAt = error.index();
                EXPECT_EQ(error.type(), server::ApiError::documentAlreadyExists().type());
            }
            m_stores->postgres.create(kShop, jobs, u"danach"_s, Json{{"number", "danach"}}, Json::array());
        });
        EXPECT_EQ(refusedAt, taken.refusedAt);
        EXPECT_FALSE(m_stores->postgres.get(kShop, jobs, u"n1"_s));
        EXPECT_TRUE(m_stores->postgres.get(kShop, jobs, u"danach"_s)) << "the caller's transaction went on";
        EXPECT_EQ(m_stores->postgres.countAll(kShop, jobs, {}), 2);
        m_stores->postgres.remove(kShop, jobs, u"danach"_s);
    }
}

} // namespace
} // namespace corvalind::testing
