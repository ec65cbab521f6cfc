#include "world.h"

#include "repositories/job_repository/appwrite_job_repository.h"
#include "server/server_app.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// Ninety jobs: numbers in pairs (ties fall back to creation order), three statuses plus a rare one, every fifth
// job archived.
struct SeededJob
{
    std::string id;
    QString number;
    QString status;
    bool archived = false;
    int created = 0;
};

class ListPlanTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_world = new World;
        for (int i = 0; i < 90; ++i) {
            SeededJob job{{}, u"%1"_s.arg(i / 2, 4, 10, QChar(u'0')), u"s%1"_s.arg(i % 3), i % 5 == 0, i};
            if (i == 7 || i == 40 || i == 41)
                job.status = u"rare"_s;
            const Json data{{"number", job.number.toStdString()},
                            {"statusID", job.status.toStdString()},
                            {"archived", job.archived}};
            const RawReply reply = s_world->http.call("POST", jobsPath(), s_world->ownerA,
                                                      Json{{"documentId", "unique()"}, {"data", data}});
            ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
            job.id = reply.json()["$id"].get<std::string>();
            s_jobs.push_back(job);
        }
    }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
        s_jobs.clear();
    }
    static QString jobsPath() { return World::documentsPath(s_world->shopA.databaseId, QLatin1String(World::kJobs)); }

    // The plan of the page the application's job list asks for with these options.
    static QStringList planOf(const JobQueryOptions &options, bool showArchived = false)
    {
        server::DocumentStore &store = s_world->server.backend().documents();
        const auto database = store.database(s_world->shopA.databaseId.toStdString());
        const server::Collection *jobs = store.collection(*database, World::kJobs);
        const QStringList queries = jobListQueries({}, showArchived, options, u"store"_s);
        return store.pagePlan(*database, *jobs, server::compileQueries(*jobs, queries));
    }

    static World *s_world;
    static std::vector<SeededJob> s_jobs;
};

World *ListPlanTest::s_world = nullptr;
std::vector<SeededJob> ListPlanTest::s_jobs;

struct PlanCase
{
    const char *name;
    JobQueryOptions options;
    bool showArchived = false;
};

// The job list's pages with one equal filter: each is read in page order from an index and stops with the page,
// instead of sorting every match first (at a chain's scale, tens of thousands of rows per page).
TEST_F(ListPlanTest, JobListPagesWalkAnIndexInPageOrder)
{
    const std::vector<PlanCase> cases{
        {"open jobs", {}},
        {"all jobs", {}, true},
        {"by change", {.sortUpdatedAt = true}, true},
        {"one status", {.statusWhitelist = QStringList{u"s1"_s}}},
        {"one status with the archived", {.statusWhitelist = QStringList{u"s1"_s}}, true},
        {"a customer's", {.customerId = u"c1"_s}},
        {"a customer's with the archived", {.customerId = u"c1"_s}, true},
        {"a manufacturer's", {.manufacturer = u"Apple"_s}},
        {"my jobs", {.showOnlyMyJobs = true, .workerId = u"w1"_s}},
        {"my jobs with the archived", {.showOnlyMyJobs = true, .workerId = u"w1"_s}, true},
    };
    for (const PlanCase &test : cases) {
        const QStringList plan = planOf(test.options, test.showArchived);
        EXPECT_FALSE(plan.isEmpty()) << test.name;
        EXPECT_FALSE(plan.contains(u"USE TEMP B-TREE FOR ORDER BY"_s))
            << test.name << ": " << plan.join(u" | ").toStdString();
    }
}

struct PageCase
{
    const char *name;
    QStringList statuses;
    int count;
    int offset;
};

// Pages whose filter no index orders (several statuses, open jobs only) come out as a full sort would list them,
// whether the walk in page order fills them (many matches) or the sort of the row numbers does (few).
TEST_F(ListPlanTest, PagesOfFiltersWithoutAnOrderingIndexListInOrder)
{
    const std::vector<PageCase> cases{
        {"dense, first page", {u"s0"_s, u"s2"_s}, 10, 0},           {"dense, a later page", {u"s0"_s, u"s2"_s}, 10, 15},
        {"dense, past the last match", {u"s0"_s, u"s2"_s}, 10, 45}, {"sparse", {u"rare"_s, u"none"_s}, 10, 0},
        {"sparse, second match on", {u"rare"_s, u"none"_s}, 10, 1},
    };
    for (const PageCase &test : cases) {
        std::vector<SeededJob> matches;
        std::copy_if(s_jobs.begin(), s_jobs.end(), std::back_inserter(matches),
                     [&](const SeededJob &job) { return !job.archived && test.statuses.contains(job.status); });
        std::stable_sort(matches.begin(), matches.end(),
                         [](const SeededJob &a, const SeededJob &b) { return a.number > b.number; });
        std::vector<std::string> expected;
        for (std::size_t i = test.offset; i < matches.size() && expected.size() < std::size_t(test.count); ++i)
            expected.push_back(matches[i].id);

        const JobQueryOptions options{.count = test.count, .offset = test.offset, .statusWhitelist = test.statuses};
        std::vector<Json> queries;
        for (const QString &query : jobListQueries({}, false, options, u"store"_s))
            queries.push_back(Json::parse(query.toStdString()));
        const RawReply reply = s_world->http.call("GET", jobsPath() + RawHttp::queryString(queries), s_world->workerA);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        const Json page = reply.json();
        std::vector<std::string> listed;
        for (const auto &document : page["documents"])
            listed.push_back(document["$id"].get<std::string>());
        EXPECT_EQ(listed, expected) << test.name;
        EXPECT_EQ(page["total"].get<qint64>(), qint64(matches.size())) << test.name;
    }
}

// A store made before an index left the schema keeps it no longer than the next start: the planner would still
// choose it over the one that walks the list in page order.
TEST(ListIndexes, AnIndexTheSchemaNoLongerDeclaresIsDroppedOnTheNextStart)
{
    TestServer server;
    const TestShop shop = server.createShop(u"Alt"_s, u"alt@example.com"_s, u"alt-pass-1"_s);
    const auto indexesOf = [&](const QString &table) {
        auto rows = server.backend().database().prepare(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
        rows.bind(1, table);
        QStringList names;
        while (rows.step())
            names.append(rows.text(0));
        return names;
    };
    server::DocumentStore &store = server.backend().documents();
    const auto database = store.database(shop.databaseId.toStdString());
    const server::Collection &jobs = *store.collection(*database, World::kJobs);
    store.create(*database, jobs, server::DocumentStore::uniqueId(), Json{{"number", "1"}}, Json::array());
    const QString table = [&] {
        auto name = server.backend().database().prepare(
            "SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
        name.bindAll({shop.databaseId, QLatin1String(World::kJobs)});
        return name.step() ? name.text(0) : QString();
    }(); // the statement ends before the restart closes its connection
    ASSERT_FALSE(table.isEmpty());
    const QStringList declared = indexesOf(table);
    {
        // Made on a connection of its own, as an older server would have left it.
        server::SqliteDatabase older(server.dataFolder() + u"/corvalind.sqlite"_s);
        older.exec(QStringLiteral("CREATE INDEX \"%1_idx_archived\" ON \"%1\" (v_archived)").arg(table).toStdString());
    }
    ASSERT_EQ(indexesOf(table).size(), declared.size() + 1);

    server.restart();
    EXPECT_EQ(indexesOf(table), declared);
}

} // namespace
} // namespace corvalind::testing
