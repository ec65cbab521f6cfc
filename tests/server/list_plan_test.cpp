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

    // The open jobs of these statuses, newest number first, as a full sort would list them: the page of `count`
    // from `offset`, and how many match.
    static std::pair<std::vector<std::string>, qint64> expectedPage(const QStringList &statuses, int count, int offset)
    {
        std::vector<SeededJob> matches;
        std::copy_if(s_jobs.begin(), s_jobs.end(), std::back_inserter(matches),
                     [&](const SeededJob &job) { return !job.archived && statuses.contains(job.status); });
        std::stable_sort(matches.begin(), matches.end(),
                         [](const SeededJob &a, const SeededJob &b) { return a.number > b.number; });
        std::vector<std::string> expected;
        for (std::size_t i = offset; i < matches.size() && expected.size() < std::size_t(count); ++i)
            expected.push_back(matches[i].id);
        return {expected, qint64(matches.size())};
    }

    // The page the application's job list asks for, as the session's caller is answered it: the ids and the total.
    static std::pair<std::vector<std::string>, qint64> listedPage(const QString &session, const QString &databaseId,
                                                                  const QStringList &statuses, int count, int offset)
    {
        const JobQueryOptions options{.count = count, .start = offset, .statusWhitelist = statuses};
        std::vector<Json> queries;
        for (const QString &query : jobListQueries({}, false, options, u"store"_s))
            queries.push_back(Json::parse(query.toStdString()));
        const QString path = World::documentsPath(databaseId, QLatin1String(World::kJobs));
        const RawReply reply = s_world->http.call("GET", path + RawHttp::queryString(queries), session);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        const Json page = reply.json();
        std::vector<std::string> listed;
        for (const auto &document : page["documents"])
            listed.push_back(document["$id"].get<std::string>());
        return {listed, page.value("total", qint64(-1))};
    }
    static std::pair<std::vector<std::string>, qint64> listedPage(const QStringList &statuses, int count, int offset)
    {
        return listedPage(s_world->workerA, s_world->shopA.databaseId, statuses, count, offset);
    }

    static server::DocumentStore &store() { return s_world->server.backend().documents(); }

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
    for (const PageCase &test : cases)
        EXPECT_EQ(listedPage(test.statuses, test.count, test.offset),
                  expectedPage(test.statuses, test.count, test.offset))
            << test.name;
}

// Pages of one shape (the same filters with other values) share their statements and bind their own values;
// another shape has statements of its own. Asked in turns, so a page that kept another's values would show.
TEST_F(ListPlanTest, PagesOfOneShapeShareTheirStatementsAndBindTheirOwnValues)
{
    const std::vector<PageCase> oneStatus{
        {"s0", {u"s0"_s}, 10, 0},     {"s1", {u"s1"_s}, 10, 5},        {"rare", {u"rare"_s}, 10, 0},
        {"none", {u"none"_s}, 10, 0}, {"s0 again", {u"s0"_s}, 10, 10}, {"s2 to its end", {u"s2"_s}, 30, 0},
    };
    const std::vector<PageCase> threeStatuses{
        {"s0, s2 or rare", {u"s0"_s, u"s2"_s, u"rare"_s}, 10, 0},
        {"rare, s1 or none", {u"rare"_s, u"s1"_s, u"none"_s}, 10, 3},
    };
    const auto expectPages = [](const std::vector<PageCase> &cases) {
        for (const PageCase &test : cases)
            EXPECT_EQ(listedPage(test.statuses, test.count, test.offset),
                      expectedPage(test.statuses, test.count, test.offset))
                << test.name;
    };
    expectPages({oneStatus.front()});
    const std::size_t kept = store().knownListShapes();
    expectPages(oneStatus);
    EXPECT_EQ(store().knownListShapes(), kept) << "other values made statements of their own";
    expectPages(threeStatuses);
    EXPECT_EQ(store().knownListShapes(), kept + 1);
    expectPages(oneStatus);
    EXPECT_EQ(store().knownListShapes(), kept + 1);
}

// Another shop's jobs live in a table of their own, made on its first job: the same shape of list there reads
// that table, and the table's making drops the statements planned before it.
TEST_F(ListPlanTest, AnotherShopsListOfTheSameShapeReadsItsOwnJobs)
{
    const QString &shopB = s_world->shopB.databaseId;
    EXPECT_EQ(listedPage({u"s1"_s}, 10, 0), expectedPage({u"s1"_s}, 10, 0));
    EXPECT_EQ(listedPage(s_world->ownerB, shopB, {u"s1"_s}, 10, 0), std::make_pair(std::vector<std::string>{}, 0LL));
    const Json data{{"number", "B-1"}, {"statusID", "s1"}, {"archived", false}};
    const RawReply created = s_world->http.call("POST", World::documentsPath(shopB, QLatin1String(World::kJobs)),
                                                s_world->ownerB, Json{{"documentId", "unique()"}, {"data", data}});
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    EXPECT_EQ(store().knownListShapes(), 0U);

    const std::string id = created.json()["$id"].get<std::string>();
    EXPECT_EQ(listedPage(s_world->ownerB, shopB, {u"s1"_s}, 10, 0), std::make_pair(std::vector<std::string>{id}, 1LL));
    EXPECT_EQ(listedPage({u"s1"_s}, 10, 0), expectedPage({u"s1"_s}, 10, 0));
    EXPECT_EQ(listedPage(s_world->ownerB, shopB, {u"s0"_s}, 10, 0), std::make_pair(std::vector<std::string>{}, 0LL));
}

// Any caller may ask new shapes of list: the statements kept for them stay bounded, and a shape dropped with the
// others is made anew when it is asked again.
TEST(ListShapes, TheStatementsKeptForThemStayBounded)
{
    TestServer server;
    const TestShop shop = server.createShop(u"Shapes"_s, u"shapes@example.com"_s, u"shapes-pass-1"_s);
    server::DocumentStore &store = server.backend().documents();
    const auto database = store.database(shop.databaseId.toStdString());
    const server::Collection &jobs = *store.collection(*database, World::kJobs);
    const Json created = store.create(*database, jobs, server::DocumentStore::uniqueId(),
                                      Json{{"number", "1"}, {"statusID", "kept"}}, Json::array());
    store.create(*database, jobs, server::DocumentStore::uniqueId(), Json{{"number", "2"}, {"statusID", "other"}},
                 Json::array());
    // Each number makes a shape of its own: another count of statuses (only the first one matches), and past
    // the values one query may hold, one more filter every job passes.
    const auto statusesPage = [&](int shape) {
        constexpr int kStatusCounts = 60;
        Json statuses = Json::array({"kept"});
        for (int i = 0; i < shape % kStatusCounts; ++i)
            statuses.push_back(std::to_string(i)); // no job has a number as its status
        QStringList queries{
            QString::fromStdString(Json{{"method", "equal"}, {"attribute", "statusID"}, {"values", statuses}}.dump())};
        for (int i = 0; i < shape / kStatusCounts; ++i)
            queries.append(QString::fromStdString(Json{{"method", "isNotNull"}, {"attribute", "number"}}.dump()));
        return Json::parse(store.listText(*database, jobs, server::compileQueries(jobs, queries)).toStdString());
    };
    std::size_t most = 0;
    for (int shape = 0; shape < int(server::DocumentStore::kKnownListShapes) + 10; ++shape) {
        const Json page = statusesPage(shape);
        ASSERT_EQ(page["total"], 1) << "shape " << shape;
        ASSERT_EQ(page["documents"][0]["$id"], created["$id"]) << "shape " << shape;
        most = std::max(most, store.knownListShapes());
    }
    EXPECT_EQ(most, server::DocumentStore::kKnownListShapes);
    EXPECT_LT(store.knownListShapes(), server::DocumentStore::kKnownListShapes);
    const Json again = statusesPage(0);
    EXPECT_EQ(again["total"], 1);
    EXPECT_EQ(again["documents"][0]["$id"], created["$id"]);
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
