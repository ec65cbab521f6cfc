/*
 * Tests AppwriteJobRepository against a server, together with the functions that build its list
 * queries and recognise creation events, which need none. The fixture writes documents straight
 * through the database client, and the repository then reads them through the same shop's scope.
 * Expected queries are put together as JSON text and compared piece by piece, and a second table
 * runs mostly the same options on four stored jobs to show that the server answers them as
 * intended. Where time matters, a scoped clock replaces the current time.
 */
#include "support/catalogue_fixture.h"
#include "support/job_samples.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/error_repository/entities/error_entity.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

namespace corvalind {
namespace {

using appwrite::Query;
using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;
using testing::plainJob;

// Neither fault carries times. The stored fault text has none either, so these values are enough
// to search for it.
const Error kDisplay{3, u"Display"_s, 0, u"e1"_s, {}, {}};
const Error kAkku{4, u"Akku"_s, 0, u"e2"_s, {}, {}};

// Queries are strings holding JSON. Parsing them lets the tests compare structure instead of exact
// text.
Json asArray(const QStringList &queries)
{
    Json array = Json::array();
    for (const QString &query : queries)
        array.push_back(Query::toObject(query));
    return array;
}

QStringList numbersOf(const QList<Job> &jobs)
{
    QStringList numbers;
    for (const Job &job : jobs)
        numbers << job.number;
    return numbers;
}

// Every test gets a shop; jobs are written as the job document, changed where a test needs a form that
// the writer never produces (a missing key, a legacy value).
class JobRepositoryTest : public CatalogueTest
{
protected:
    // Writes the JSON as given, without passing through JobEntity, so a test can store forms that
    // the job writer would not produce. "unique()" asks the server to choose the id, which comes
    // back in the returned document together with the times.
    Json storeDocument(const Json &data)
    {
        appwrite::Databases databases(client());
        return await(databases.createDocument(shop().databaseId, QString::fromLatin1(JobRecords::collectionId),
                                              u"unique()"_s, data));
    }
    // The returned job is read from the server's answer, so unlike the argument it has the id and
    // times assigned there. Tests that need the id must use this result.
    Job storeJob(const Job &job, const std::function<void(Json &)> &change = {})
    {
        Json data = JobEntity::toJson(job, shop().storeId);
        // Runs after the conversion and before the upload, the one place where a key can still be
        // dropped or set to null.
        if (change)
            change(data);
        return JobEntity::fromJson(storeDocument(data));
    }
};

// ---- the queries of the job list, one option at a time -----------------------------------------------

struct QueriesCase
{
    // Printed in place of the raw bytes of the case, and added to the failure message.
    const char *name;
    const char *text;
    // Alone enough to drop the archive condition, just as showAllJobs in the options is.
    bool showArchived;
    JobQueryOptions options;
    std::string expected; // the queries after limit, offset and order
};

// Found by googletest through the argument's namespace, so it has to stay in the same namespace as
// the struct.
void PrintTo(const QueriesCase &c, std::ostream *os) { *os << c.name; }

class JobListQueriesTest : public ::testing::TestWithParam<QueriesCase>
{
protected:
};

// "Open" means archived is false or has no value, because older jobs may lack the key. Testing for
// false alone would hide them.
constexpr const char *kOpenCondition =
    R"({"method":"or","values":[{"method":"equal","attribute":"archived","values":[false]},)"
    R"({"method":"isNull","attribute":"archived"}]})";

// The archive condition follows the customer, manufacturer and fault and comes before all the rest.
std::string withOpen(const std::string &rest) { return "[" + std::string(kOpenCondition) + rest + "]"; }
// Here the comma is added by the function, whereas text handed to withOpen() must bring its own
// leading comma. That is what lets withOpen("") produce a list with the one condition.
std::string openAfter(const std::string &before) { return "[" + before + "," + kOpenCondition + "]"; }

TEST_P(JobListQueriesTest, AddsTheConditionsOfTheOption)
{
    const QueriesCase &c = GetParam();
    // The last argument is the shop id. The fault query needs it, since the stored fault text
    // contains it and the Error value does not.
    const Json queries = asArray(jobListQueries(QString::fromUtf8(c.text), c.showArchived, c.options, u"s1"_s));
    // The checks below read three entries and then start at begin() + 3, which would run past the
    // end of a shorter list.
    ASSERT_GE(queries.size(), 3u);
    EXPECT_EQ(queries[0], Json::parse(R"({"method":"limit","values":[25]})"));
    EXPECT_EQ(queries[1], Json::parse(R"({"method":"offset","values":[0]})"));
    EXPECT_EQ(queries[2], Json::parse(R"({"method":"orderDesc","attribute":"number"})"));
    // Going through a vector makes the remainder an array even when nothing is left, so it can
    // equal the "[]" of the cases without conditions.
    EXPECT_EQ(Json(std::vector<Json>(queries.begin() + 3, queries.end())), Json::parse(c.expected)) << c.name;
}

const std::string kCustomerQueries = openAfter(R"({"method":"equal","attribute":"customerID","values":["c1"]})");
const std::string kManufacturerQueries = openAfter(
    R"({"method":"equal","attribute":"manufacturer","values":["Fernwerk"]})");
// A fault is found by its whole stored text, id and shop id included. The text has to match what
// the job writer produces character by character, so a change in key order there would also stop
// this search from finding older jobs.
const std::string kFaultQueries = openAfter(
    R"({"method":"contains","attribute":"error","values":["{\"index\":3,\"name\":\"Display\",\"storeID\":\"s1\",\"$id\":\"e1\"}"]})");
// Three alternatives: the wanted branch, an empty branch id or none at all. Jobs that belong to no
// branch therefore turn up in every branch's list.
const std::string kBranchQueries = withOpen(
    R"(,{"method":"or","values":[{"method":"equal","attribute":"branchID","values":["b1"]},)"
    R"({"method":"equal","attribute":"branchID","values":[""]},)"
    R"({"method":"isNull","attribute":"branchID"}]})");
const std::string kWorkerQueries = withOpen(R"(,{"method":"equal","attribute":"worker","values":["w1"]})");
const std::string kStatusesQueries = withOpen(R"(,{"method":"equal","attribute":"statusID","values":["s1","s2"]})");
// Builds the condition for a single word: at least one of the six attributes contains it. The
// order of the attributes is part of the expectation.
std::string wordTerm(const char *word)
{
    std::string term = R"({"method":"or","values":[)";
    bool first = true;
    for (const char *key : {"number", "modell", "storage", "customer", "status", "imei"}) {
        term += std::string(first ? "" : ",") + R"({"method":"contains","attribute":")" + key + R"(","values":[")" +
            word + R"("]})";
        // Only the first attribute goes without a comma before it.
        first = false;
    }
    return term + "]}";
}
// Each word has its own "or" over the attributes and an "and" joins them, so both words must occur
// but may do so in different attributes, such as one in the model and one in the status.
const std::string kTwoWords = withOpen(R"(,{"method":"and","values":[)" + wordTerm("iphone") + "," + wordTerm("akku") +
                                       "]}");
// A single word stands without the surrounding "and".
const std::string kOneWord = withOpen("," + wordTerm("akku"));

// A filter takes effect only when it is complete: asking for one branch without a branch id, or
// for one's own jobs without a worker, adds nothing, and a branch id is ignored while all branches
// are shown. An empty whitelist also means no restriction, not an empty result. In the text,
// spaces at the ends and doubled spaces yield no empty words, so " akku " is one word and "iphone
// akku" two.
INSTANTIATE_TEST_SUITE_P(
    Options, JobListQueriesTest,
    ::testing::Values(
        QueriesCase{"open jobs only", "", false, {}, withOpen("")}, QueriesCase{"archived too", "", true, {}, "[]"},
        QueriesCase{"all jobs", "", false, {.showAllJobs = true}, "[]"},
        QueriesCase{"customer", "", false, {.customerId = u"c1"_s}, kCustomerQueries},
        QueriesCase{"manufacturer", "", false, {.manufacturer = u"Fernwerk"_s}, kManufacturerQueries},
        QueriesCase{"fault", "", false, {.error = kDisplay}, kFaultQueries},
        QueriesCase{"branch without id", "", false, {.showAllBranches = false}, withOpen("")},
        QueriesCase{"branch given but all branches", "", false, {.branchId = u"b1"_s}, withOpen("")},
        QueriesCase{"branch", "", false, {.showAllBranches = false, .branchId = u"b1"_s}, kBranchQueries},
        QueriesCase{"only mine without worker", "", false, {.showOnlyMyJobs = true}, withOpen("")},
        QueriesCase{"only mine", "", false, {.showOnlyMyJobs = true, .workerId = u"w1"_s}, kWorkerQueries},
        QueriesCase{"empty whitelist", "", false, {.statusWhitelist = QStringList()}, withOpen("")},
        QueriesCase{"whitelist", "", false, {.statusWhitelist = QStringList{u"s1"_s, u"s2"_s}}, kStatusesQueries},
        QueriesCase{"one word", " akku ", false, {}, kOneWord},
        QueriesCase{"two words", "iphone  akku", false, {}, kTwoWords}));

TEST(JobListQueries, CountOffsetAndNewestChangeFirst)
{
    // With archived jobs included and no other filter only the three leading queries remain.
    // Sorting by change replaces the order by number and is not added to it.
    const Json queries = asArray(jobListQueries({}, true, {.count = 1, .start = 50, .sortUpdatedAt = true}, u"s1"_s));
    EXPECT_EQ(queries,
              Json::parse(R"([{"method":"limit","values":[1]},{"method":"offset","values":[50]},)"
                          R"({"method":"orderDesc","attribute":"$updatedAt"}])"));
}

// ---- the job list against the server ------------------------------------------------------------------

struct ListCase
{
    const char *name;
    const char *text;
    bool showArchived;
    JobQueryOptions options;
    // In the expected order, highest number first.
    QStringList numbers;
    // Counts all matches, not just those on the page: with a count of 1 the page holds one job
    // while the total is 4.
    qint64 total;
};

void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

// The parameter comes in through WithParamInterface because the fixture already derives from the
// test class; TestWithParam would bring in that base a second time.
class JobListTest
    : public JobRepositoryTest
    , public ::testing::WithParamInterface<ListCase>
{ };

TEST_P(JobListTest, FindsTheJobsOfTheOption)
{
    // Stores one job with the attributes that the options filter on. The last argument edits the
    // JSON just before it is uploaded.
    const auto seed = [this](const char *number, const char *modell, const char *manufacturer, QList<Error> faults,
                             const char *customerId, const char *worker, const char *statusId,
                             const std::function<void(Json &)> &change) {
        Job job = plainJob(QString::fromUtf8(number));
        job.modell = QString::fromUtf8(modell);
        job.manufacturer = QString::fromUtf8(manufacturer);
        job.error = faults;
        job.customerId = QString::fromUtf8(customerId);
        job.worker = QString::fromUtf8(worker);
        job.statusId = QString::fromUtf8(statusId);
        storeJob(job, change);
    };
    // The job without the "archived" key. It must appear among the open ones, which the isNull
    // half of the archive condition brings about.
    seed("1", "F12", "Fernwerk", {kDisplay}, "c1", "w1", "sA", [](Json &d) {
        d.erase("archived");
        d["branchID"] = "b1";
    });
    seed("2", "N3 Pro", "Nordlicht", {kAkku}, "c2", "w2", "sB", [](Json &d) { d["branchID"] = "b2"; });
    // The only archived job. It shares customer, worker and manufacturer with job 1, so a filter
    // on any of these finds one or both depending on whether archived jobs are included.
    seed("3", "F12 Mini", "Fernwerk", {kDisplay, kAkku}, "c1", "w1", "sA", [](Json &d) { d["archived"] = true; });
    // Branch and worker are set to null after the conversion. This is the job that a search in
    // branch b1 finds although it was never assigned there, next to job 1, while job 2 in b2 stays
    // out.
    seed("4", "N3", "Nordlicht", {}, "c2", "w2", "sB", [](Json &d) {
        d["branchID"] = nullptr;
        d["worker"] = nullptr;
    });

    const ListCase &c = GetParam();
    AppwriteJobRepository repository(scope());
    // The result is a pair: the total first, then the jobs of the page.
    const auto page = await(repository.queryJobs(QString::fromUtf8(c.text), c.showArchived, c.options));
    EXPECT_EQ(numbersOf(page.second), c.numbers) << c.name;
    EXPECT_EQ(page.first, c.total) << c.name;
}

// The text cases show that case does not matter and that every word has to match: "n3" finds the
// models "N3" and "N3 Pro", but "n3 PRO" leaves job 4 out because nothing in it contains "pro".
INSTANTIATE_TEST_SUITE_P(
    Options, JobListTest,
    ::testing::Values(
        // A job that never had "archived" counts as open.
        ListCase{"open", "", false, {}, {u"4"_s, u"2"_s, u"1"_s}, 3},
        ListCase{"archived too", "", true, {}, {u"4"_s, u"3"_s, u"2"_s, u"1"_s}, 4},
        ListCase{"count only", "", false, {.count = 1, .showAllJobs = true}, {u"4"_s}, 4},
        ListCase{"customer", "", true, {.customerId = u"c1"_s}, {u"3"_s, u"1"_s}, 2},
        ListCase{"manufacturer", "", false, {.manufacturer = u"Nordlicht"_s}, {u"4"_s, u"2"_s}, 2},
        ListCase{"fault", "", false, {.error = kDisplay, .showAllJobs = true}, {u"3"_s, u"1"_s}, 2},
        // Jobs without a branch are seen in every branch.
        ListCase{"branch", "", false, {.showAllBranches = false, .branchId = u"b1"_s}, {u"4"_s, u"1"_s}, 2},
        ListCase{"only mine", "", false, {.showOnlyMyJobs = true, .workerId = u"w1"_s}, {u"1"_s}, 1},
        ListCase{"whitelist", "", false, {.statusWhitelist = QStringList{u"sB"_s}}, {u"4"_s, u"2"_s}, 2},
        ListCase{"one word", "n3", false, {}, {u"4"_s, u"2"_s}, 2},
        ListCase{"two words", "n3 PRO", false, {}, {u"2"_s}, 1},
        ListCase{"word in an archived job", "mini", true, {}, {u"3"_s}, 1}));

TEST_F(JobRepositoryTest, StatusesAreResolvedAndCachedForFiveMinutes)
{
    // Starts from an empty status cache, so that entries with another time stamp cannot decide the
    // outcome.
    cache().remove(cache_keys::status);
    AppwriteStatusRepository statuses(scope());
    const QList<Status> all = await(statuses.listAllStatus());
    // Two different statuses are needed below to tell a correct match from one status given to
    // every job.
    ASSERT_GE(all.size(), 2);
    Job first = plainJob(u"1"_s);
    first.statusId = all[0].id;
    Job second = plainJob(u"2"_s);
    second.statusId = all[1].id;
    Job unknown = plainJob(u"3"_s);
    unknown.statusId = u"gibt-es-nicht"_s;
    for (const Job &job : {first, second, unknown, plainJob(u"4"_s)})
        storeJob(job);

    // A fixed start lets the test step through the minutes without waiting. Each block below puts
    // its own clock in place and gives it up at its end.
    const QDateTime start = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    AppwriteJobRepository repository(scope());
    {
        const ScopedClock clock(start);
        const auto page = await(repository.queryJobs({}, false));
        // Highest number first, so index 0 is job 4 and index 3 is job 1. A status that cannot be
        // found leaves its job in the list with no status instead of failing the request.
        ASSERT_EQ(page.second.size(), 4);
        EXPECT_FALSE(page.second[0].status.has_value()); // no status id
        EXPECT_FALSE(page.second[1].status.has_value()); // cannot be loaded
        EXPECT_EQ(page.second[2].status, all[1]);
        EXPECT_EQ(page.second[3].status, all[0]);
    }
    // What the cache holds is used while fresh, even when the stored status changed meanwhile.
    Status renamed = all[0];
    renamed.name = u"Umbenannt"_s;
    await(statuses.updateStatus(renamed));
    {
        // Four minutes after loading, the entry is still within its five minutes, so the old name
        // is expected although the server already has the new one.
        const ScopedClock clock(start.addSecs(4 * 60));
        EXPECT_EQ(await(repository.queryJobs({}, false)).second[3].status->name, all[0].name);
    }
    {
        // Six minutes after loading the entry has expired and is fetched again. This also shows
        // that the read at minute 4 did not extend it: counted from there it would have lasted
        // until minute 9.
        const ScopedClock clock(start.addSecs(6 * 60));
        EXPECT_EQ(await(repository.queryJobs({}, false)).second[3].status->name, u"Umbenannt"_s);
    }
    {
        // Reloaded at minute 6, the entry is fresh again until minute 11.
        const ScopedClock clock(start.addSecs(10 * 60));
        const auto cached = cache().get<QHash<QString, CacheWrap<Status>>>(cache_keys::status);
        ASSERT_TRUE(cached.has_value());
        EXPECT_TRUE(cached->value(all[0].id).isFresh());
        EXPECT_EQ(cached->value(all[0].id).value.name, u"Umbenannt"_s);
        // A status that could not be loaded leaves no entry behind.
        EXPECT_FALSE(cached->contains(u"gibt-es-nicht"_s));
    }
}

// ---- lookups ------------------------------------------------------------------------------------------

TEST_F(JobRepositoryTest, ReturnCardFindsTheNewestOpenJob)
{
    // The highest number wins, by value and not as text: as text "99" would come before "200". It
    // is not the job stored last either, since 99 is created after 200. The 1000 is higher still
    // but archived, so it must be passed over.
    for (const auto &[number, archived] : {std::pair{"1000", true}, {"10", false}, {"200", false}, {"99", false}}) {
        Job job = plainJob(QString::fromUtf8(number));
        job.returnCard = u"RC-1"_s;
        job.archived = archived;
        storeJob(job);
    }
    // A job without a return card, which must not disturb the search.
    storeJob(plainJob(u"40"_s));
    AppwriteJobRepository repository(scope());
    const auto found = await(repository.getJobByReturnCard(u"RC-1"_s));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->number, u"200"_s);
    // The lookup by card has to return the same complete record as reading the job by its id,
    // resolved status included.
    EXPECT_EQ(await(repository.getJobById(found->id)), *found);
    EXPECT_FALSE(await(repository.getJobByReturnCard(u"RC-2"_s)).has_value());
}

TEST_F(JobRepositoryTest, ANumberFindsItsJobArchivedOrNot)
{
    // Unlike the search by return card, the search by number must also find archived jobs.
    Job archived = plainJob(u"120001"_s);
    archived.archived = true;
    storeJob(archived);
    // This number contains the wanted one and the next is contained in it, so a search for parts
    // of a number would be caught in either direction.
    storeJob(plainJob(u"1200010"_s));
    storeJob(plainJob(u"12000"_s));
    AppwriteJobRepository repository(scope());
    const auto found = await(repository.getJobByNumber(u"120001"_s));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->number, u"120001"_s) << "the whole number, not a part of a longer or shorter one";
    EXPECT_TRUE(found->archived);
    EXPECT_EQ(await(repository.getJobById(found->id)), *found);
    EXPECT_FALSE(await(repository.getJobByNumber(u"120002"_s)).has_value());
}

TEST_F(JobRepositoryTest, JobsOfACustomerAndOfAMaintenance)
{
    Customer customer = testing::someCustomer();
    customer.id = u"kunde-7"_s;
    Job linked = plainJob(u"1"_s);
    linked.customerId = customer.id;
    storeJob(linked);
    // An older job knows its customer only from the embedded copy.
    Json embedded = JobEntity::toJson(plainJob(u"2"_s), shop().storeId, customer);
    storeDocument(embedded);
    Job maintained = plainJob(u"3"_s);
    maintained.maintenanceID = u"wt-1"_s;
    maintained.imei = u"3579"_s;
    storeJob(maintained);

    AppwriteJobRepository repository(scope());
    const auto ofCustomer = await(repository.listJobsByCustomerId(customer.id, 0));
    // One job is found by its customerId, the other by the id within the stored customer text; the
    // total has to cover both ways.
    EXPECT_EQ(ofCustomer.first, 2);
    ASSERT_EQ(ofCustomer.second.size(), 2);
    EXPECT_EQ(ofCustomer.second[0].number, u"2"_s);
    EXPECT_EQ(ofCustomer.second[1].number, u"1"_s);
    EXPECT_EQ(await(repository.listJobsByCustomerId(customer.id, 1, 1)).second.size(), 1);

    // The serial number and model show that the jobs come back with their fields and not just as
    // ids.
    const auto ofMaintenance = await(repository.listJobsByMaintenanceId(u"wt-1"_s, 0));
    EXPECT_EQ(ofMaintenance.first, 1);
    ASSERT_EQ(ofMaintenance.second.size(), 1);
    EXPECT_EQ(ofMaintenance.second[0].imei, u"3579"_s);
    EXPECT_EQ(ofMaintenance.second[0].modell, u"F12"_s);
}

TEST_F(JobRepositoryTest, HighestNumberIsFoundAsANumber)
{
    AppwriteJobRepository repository(scope());
    // With no jobs stored the answer is 0 and not an error.
    EXPECT_EQ(await(repository.getHighestJobNumber()), 0);
    // As text "99999" sorts after "100000", so taking the first entry of a text order would give
    // the wrong job. "kein" is no number and must be skipped without failing the search.
    for (const char *number : {"99999", "100000", "7", "kein"})
        storeJob(plainJob(QString::fromUtf8(number)));
    EXPECT_EQ(await(repository.getHighestJobNumber()), 100000);
}

// ---- documents through the server ---------------------------------------------------------------------

TEST_F(JobRepositoryTest, FullDocumentRoundTripThroughTheServer)
{
    // Faults inside a job carry no times of their own: they read as "now".
    const ScopedClock clock(testing::utc(2, 8));
    const Job job = testing::fullJob();
    const Json stored = storeDocument(JobEntity::toJson(job, shop().storeId, testing::someCustomer()));
    // Only the presence of each key is checked. Their order is a matter of the writer, not of what
    // the server returns.
    for (const std::string &key : testing::kJobKeys)
        EXPECT_TRUE(stored.contains(key)) << key;

    AppwriteJobRepository repository(scope());
    const Job read = await(repository.getJobById(QString::fromStdString(stored["$id"].get<std::string>())));
    Job expected = job;
    // The server assigns the id and both times, so they are taken over from the job read back. All
    // other fields must come through unchanged.
    expected.id = read.id;
    expected.updatedAt = read.updatedAt;
    expected.createdAt = read.createdAt;
    EXPECT_EQ(read, expected);
}

TEST_F(JobRepositoryTest, LegacyDocumentsReadThroughTheServer)
{
    // Number and PIN as other types, or faults as maps, are read as well (the record tests show it), but
    // the server's schema keeps such documents out.
    Json legacy = {
        {"number", "815"},
        {"customer", "nur ein Name"},
        {"group", "Handy"},
        {"manufacturer", "Fernwerk"},
        {"modell", "F12"},
        {"error", Json::array({R"({"index":3,"name":"Display","$id":"e1"})"})},
        {"historie",
         Json::array(
             {R"({"datum":"2024-10-04T10:00:00.000Z","worker":"Ben","message":"alt","imageID":"img1","public":false,"autogenerated":false})",
              R"({"datum":"2024-10-05T10:00:00.000Z","worker":"Anna","message":"neu","imageID":"","public":true,"autogenerated":true})"})},
        {"deliveryNote", R"({"firm":"Partner AG","street":"Ring 2","plzCity":"54321 Bonn","goal":"Reparatur"})"},
        {"extraFields",
         Json::array({Json{{"extra_field_key", "wahl"}, {"value", "null"}, {"category", 2}},
                      Json{{"extra_field_key", "garantie"}, {"value", "TRUE"}, {"category", 3}}})}};
    // Stored as raw JSON, because the job writer would turn these values into their current form.
    const Json stored = storeDocument(legacy);
    AppwriteJobRepository repository(scope());
    const Job job = await(repository.getJobById(QString::fromStdString(stored["$id"].get<std::string>())));
    EXPECT_EQ(job.number, u"815"_s);
    EXPECT_EQ(job.customer, u"nur ein Name"_s);
    // Keys missing from the document: texts read as empty, the discount as not set.
    EXPECT_EQ(job.imei, QString());
    EXPECT_EQ(job.code, QString());
    EXPECT_FALSE(job.rabatt.has_value());
    ASSERT_EQ(job.error.size(), 1);
    EXPECT_EQ(job.error[0].name, u"Display"_s);
    ASSERT_TRUE(job.historie.has_value());
    ASSERT_EQ(job.historie->size(), 2);
    // Stored oldest first and returned newest first. The image id of the older entry is a plain
    // text and becomes a list with one element, while the empty text becomes an empty list.
    EXPECT_EQ(job.historie->at(0).message, u"neu"_s);
    EXPECT_TRUE(job.historie->at(0).imageIDs.isEmpty());
    EXPECT_EQ(job.historie->at(1).imageIDs, QStringList{u"img1"_s});
    ASSERT_TRUE(job.deliveryNote.has_value());
    EXPECT_EQ(job.deliveryNote->target.firm, u"Partner AG"_s);
    EXPECT_EQ(job.deliveryNote->target.id, QString());
    ASSERT_TRUE(job.extraFields.has_value());
    // The text "null" in a choice field means that nothing was chosen; it must not surface as a
    // string of four letters.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(job.extraFields->at(0).value));
    EXPECT_EQ(job.extraFields->at(1).value, ExtraFieldData(true));
}

// ---- whole collection ---------------------------------------------------------------------------------

class CountingJobRepository : public AppwriteJobRepository
{
public:
    using AppwriteJobRepository::AppwriteJobRepository;

    // Grows by one for each page requested through listJobDocuments and is never reset, so it has
    // to be read before further calls on the same repository.
    int requests = 0;
    // Counts and then hands over to the real request, so paging runs against the server as usual.
    QCoro::Task<appwrite::DocumentList> listJobDocuments(QStringList queries) override
    {
        ++requests;
        return AppwriteJobRepository::listJobDocuments(std::move(queries));
    }
};

// The pair holds the number of jobs stored and the number of page requests expected.
class WholeJobCollectionTest
    : public JobRepositoryTest
    , public ::testing::WithParamInterface<std::pair<int, int>>
{ };

TEST_P(WholeJobCollectionTest, StopsAtTheFirstPageThatIsNotFull)
{
    const auto [jobs, requests] = GetParam();
    // The numbers run from 1001 and all have four digits for the sizes used, so ordering them as
    // text or by value gives the same result.
    for (int i = 1; i <= jobs; ++i)
        storeJob(plainJob(QString::number(1000 + i)));
    CountingJobRepository repository(scope());
    const QList<Job> all = await(repository.listAllJobs());
    // Checked before generateCsvRows(), which uses the same repository and could raise the count.
    EXPECT_EQ(repository.requests, requests);
    ASSERT_EQ(all.size(), jobs);
    if (jobs > 0) {
        // The highest number comes first, also when the result is put together from several pages.
        EXPECT_EQ(all.first().number, QString::number(1000 + jobs));
    }

    const CsvRows rows = await(repository.generateCsvRows());
    // One row more than there are jobs. With no jobs the header row still remains, with all its
    // columns.
    ASSERT_EQ(rows.size(), jobs + 1);
    EXPECT_EQ(rows[0].size(), 37);
    EXPECT_EQ(rows[0][36].toString(), u"auftrag-ID"_s);
}

// A page holds 100 jobs. 99 jobs leave the first page short, so one request is enough. With
// exactly 100 the first page is full and cannot show that it was the last, so a second request
// follows and comes back empty. With none, the one request is needed to find that out.
INSTANTIATE_TEST_SUITE_P(Sizes, WholeJobCollectionTest,
                         ::testing::Values(std::pair{99, 1}, std::pair{100, 2}, std::pair{0, 1}));

// ---- realtime -----------------------------------------------------------------------------------------

TEST_F(JobRepositoryTest, OnlyNewlyCreatedJobsCarryAJob)
{
    AppwriteJobRepository repository(scope());
    // With true, only messages about newly created jobs carry a job; other changes are still
    // signalled, but without one.
    JobStream *stream = repository.job(true);
    QSignalSpy changes(stream, &RecordStreamBase::changed);
    // One channel covers all documents of the job collection in this shop's database.
    EXPECT_EQ(stream->channels(),
              QStringList{u"databases.%1.collections.%2.documents"_s.arg(
                  shop().databaseId, QLatin1String(backend_ids::collection::kJobs))});

    // The subscription is up once a job of ours comes through.
    Job created;
    // A job stored before the subscription is up produces no signal, so a new one is created on
    // each poll until a signal arrives. After 20 jobs the loop only waits, up to the limit of ten
    // seconds.
    int probes = 0;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            if (!changes.isEmpty())
                return true;
            if (probes++ < 20)
                created = storeJob(plainJob(QString::number(probes)));
            return false;
        },
        10000));
    // Several probes may be on their way. Waiting for the last one created makes sure that the
    // earlier ones have been handled before the signals are cleared.
    ASSERT_TRUE(testing::waitUntil([&] { return stream->latest() && stream->latest()->id == created.id; }));

    // From here on a signal can only come from the update that follows.
    changes.clear();
    appwrite::Databases databases(client());
    await(databases.updateDocument(shop().databaseId, QString::fromLatin1(JobRecords::collectionId), created.id,
                                   Json{{"notes", "geändert"}}));
    ASSERT_TRUE(testing::waitUntil([&] { return !changes.isEmpty(); }));
    // The signal has arrived, yet the job is empty: listeners learn that something changed and
    // have to load it themselves.
    EXPECT_FALSE(stream->latest().has_value());

    // Without the filter every change carries its job.
    JobStream *all = repository.job();
    EXPECT_TRUE(stream->isClosed());
    QSignalSpy allChanges(all, &RecordStreamBase::changed);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            if (!allChanges.isEmpty())
                return true;
            // Updates the same job again on each poll, for the same reason as above: the new
            // subscription misses whatever happens before it is up.
            await(databases.updateDocument(shop().databaseId, QString::fromLatin1(JobRecords::collectionId), created.id,
                                           Json{{"notes", "nochmal"}}));
            return false;
        },
        10000));
    // The signal and the job are waited for separately, so the read below does not touch an empty
    // value.
    ASSERT_TRUE(testing::waitUntil([&] { return all->latest().has_value(); }));
    EXPECT_EQ(all->latest()->notes, u"nochmal"_s);
}

TEST(JobStream, CreationIsTheEventEndingInCreate)
{
    // Works on a hand-made message and needs no server.
    appwrite::RealtimeMessage message;
    message.events = {u"databases.d.collections.c.documents.j1.update"_s,
                      u"databases.*.collections.*.documents.*.update"_s};
    EXPECT_FALSE(isCreationMessage(message));
    // One event ending in "create" is enough, even though the other one in the list does not end
    // that way.
    message.events = {u"databases.d.collections.c.documents.j1.create"_s, u"databases.*"_s};
    EXPECT_TRUE(isCreationMessage(message));
}

// ---- delivery targets ---------------------------------------------------------------------------------

TEST_F(JobRepositoryTest, DeliveryTargetsSearchAndDelete)
{
    appwrite::Databases databases(client());
    QStringList ids;
    // The targets are given without an id, and the second has no partner, which the search must
    // cope with.
    for (const DeliveryTarget &target :
         {DeliveryTarget{u"Partner AG"_s, u"Herr Ost"_s, u"Ring 2"_s, u"54321 Bonn"_s, {}},
          DeliveryTarget{u"Werkstatt Süd"_s, std::nullopt, u"Allee 5"_s, u"80331 München"_s, {}},
          DeliveryTarget{u"Ersatzteile Nord"_s, u"Frau Berg"_s, u"Kai 1"_s, u"20095 Hamburg"_s, {}}}) {
        const Json stored = await(databases.createDocument(
            shop().databaseId, QString::fromLatin1(kDeliveryTargetCollection), u"unique()"_s, target.toJson()));
        // Collected in the order of creation, so ids[1] belongs to the target in Munich.
        ids << QString::fromStdString(stored["$id"].get<std::string>());
    }
    AppwriteJobRepository repository(scope());
    // An empty search text lists all targets.
    EXPECT_EQ(await(repository.queryDeliveryTargets({})).first, 3);
    // The words match regardless of case, umlauts included, in any order and in different fields:
    // the first is found in the city, the second in the street. The doubled space adds no empty
    // word.
    const auto found = await(repository.queryDeliveryTargets(u"MÜNCHEN  allee"_s));
    ASSERT_EQ(found.second.size(), 1);
    EXPECT_EQ(found.second[0].firm, u"Werkstatt Süd"_s);
    EXPECT_EQ(found.second[0].id, ids[1]);
    // Found through the partner's name. value(0) returns an empty target if nothing was found, so
    // the check fails instead of reading past the end of the list.
    EXPECT_EQ(await(repository.queryDeliveryTargets(u"berg"_s)).second.value(0).firm, u"Ersatzteile Nord"_s);

    await(repository.deleteDeliveryTarget(ids[0]));
    EXPECT_EQ(await(repository.queryDeliveryTargets({})).first, 2);
}

} // namespace
} // namespace corvalind
