// Lists read page by page after (or before) a cursor document: the pages join to exactly the sequence of one long
// read, whatever the order, filter and way the store answers them; a cursor the caller has no document for is
// refused.

#include "world.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvalind::testing {
namespace {

using Ids = std::vector<std::string>;

// Braces at the call sites make `values` a JSON array even for a single value: {false} arrives as
// [false], and the "or" filter below passes its two query objects as an array of two.
Json filterQuery(const char *method, const char *attribute, Json values)
{
    return Json{{"method", method}, {"attribute", attribute}, {"values", std::move(values)}};
}
Json pageQuery(const char *method, Json values) { return Json{{"method", method}, {"values", std::move(values)}}; }
Json orderQuery(const char *method, const char *attribute)
{
    return Json{{"method", method}, {"attribute", attribute}};
}
Json after(const std::string &id) { return pageQuery("cursorAfter", {id}); }
Json before(const std::string &id) { return pageQuery("cursorBefore", {id}); }

struct Order
{
    const char *name;
    // Sent in this sequence, so the first key decides and a later one only parts its ties. An
    // empty list sends no order query and leaves the sequence to the store.
    std::vector<Json> keys;
};

struct Filter
{
    const char *name;
    std::vector<Json> queries;
};

// Ties in folded text, integers, doubles and booleans, nulls in each, and creation stamps several jobs share.
const Order kOrders[] = {
    {"CreationOrder", {}},
    {"TextAscTiesAndNulls", {orderQuery("orderAsc", "manufacturer")}},
    {"TextDescTiesAndNulls", {orderQuery("orderDesc", "manufacturer")}},
    {"IntegerAscThenTextDesc", {orderQuery("orderAsc", "pin"), orderQuery("orderDesc", "manufacturer")}},
    {"IntegerDescThenDoubleAsc", {orderQuery("orderDesc", "pin"), orderQuery("orderAsc", "rabatt")}},
    {"BooleanDescThenDoubleDesc", {orderQuery("orderDesc", "archived"), orderQuery("orderDesc", "rabatt")}},
    {"CreatedAtAsc", {orderQuery("orderAsc", "$createdAt")}},
    {"UpdatedAtDescThenNumberAsc", {orderQuery("orderDesc", "$updatedAt"), orderQuery("orderAsc", "number")}},
    {"NumberDescIndexed", {orderQuery("orderDesc", "number")}},
    {"IdAsc", {orderQuery("orderAsc", "$id")}},
};

// A new filter has to leave at least 12 of the fixture's jobs, or the size checks of the tests
// stop them. Of the 61 jobs, 24 hold archived = false. "NullOrAbove" finds the 16 jobs without a
// pin and 18 others whose pin is 3000 or 4000, 34 in all.
const Filter kFilters[] = {
    {"Everything", {}},
    {"SkipsArchived", {filterQuery("equal", "archived", {false})}},
    {"NullOrAbove",
     {pageQuery("or", {Json{{"method", "isNull"}, {"attribute", "pin"}}, filterQuery("greaterThan", "pin", {2000})})}},
    // Answered from the search index's candidates.
    {"SearchIndex", {filterQuery("contains", "modell", {"iphone"})}},
    {"SearchIndexAndFilter",
     {filterQuery("contains", "modell", {"iphone"}), filterQuery("notEqual", "manufacturer", {"samsung"})}},
};

// What job `i` of the fixture holds: every value repeats, most keys are left out now and then.
Json jobData(int i)
{
    // Three of the six entries differ only in case, so about half of the jobs tie on this key once
    // case is folded, and every sixth job holds an explicit null.
    static const Json manufacturers[] = {"Apple", "apple", "Samsung", nullptr, "Google", "APPLE"};
    static const char *models[] = {"iPhone 12", "Galaxy S", "Pixel mit iPhone-Hülle"};
    Json data{{"number", std::to_string(i % 20)}, {"modell", models[i % 3]}, {"manufacturer", manufacturers[i % 6]}};
    // The divisors 4, 7 and 5 differ so that the gaps fall on different jobs; job 0 lacks all
    // three keys. Job 14, for example, gets number "14", the Pixel model, "Samsung", pin 4000 and
    // archived true, but no rabatt, because 7 divides 14.
    if (i % 4 != 0)
        data["pin"] = (i % 5) * 1000;
    if (i % 7 != 0)
        data["rabatt"] = (i % 3) * 2.5;
    if (i % 5 != 0)
        data["archived"] = i % 2 == 0;
    return data;
}

// No multiple of kPageSize: unfiltered, 61 jobs make eight full pages of 7 and a last one of 5.
constexpr int kJobCount = 61;
constexpr int kPageSize = 7;

// All combinations of order and filter read the same 61 jobs from one server. The tests must
// therefore only read: a job written or deleted by one of them would change the sequences the
// others compare.
class CursorPagingTest : public ::testing::TestWithParam<std::tuple<Order, Filter>>
{
public:
    static void SetUpTestSuite()
    {
        // Held by a static pointer because googletest makes a new fixture object for each test,
        // while this server has to last for the whole suite.
        s_world = new World;
        for (int i = 0; i < kJobCount; ++i) {
            // The jobs are sent one after another, each answered before the next, so they are
            // created in the order of `i`. The shop's owner writes them; the tests read them as
            // the worker.
            const RawReply reply = s_world->http.call("POST", jobsPath(s_world->shopA), s_world->ownerA,
                                                      Json{{"documentId", "unique()"}, {"data", jobData(i)}});
            ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }

protected:
    static QString jobsPath(const TestShop &shop)
    {
        return World::documentsPath(shop.databaseId, QLatin1String(World::kJobs));
    }

    struct Page
    {
        Ids ids;
        // Stays -1 when the read is refused. No count of ids equals that, so the size check at the
        // start of each paging test fails instead of passing on two empty results.
        qint64 total = -1;
    };

    static Page list(std::vector<Json> queries)
    {
        const RawReply reply = s_world->http.call("GET", jobsPath(s_world->shopA) + RawHttp::queryString(queries),
                                                  s_world->workerA);
        // A googletest ASSERT returns without a value and cannot stand in a function that returns
        // a Page, so the failure is noted here and an empty page is handed back.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        Page page;
        if (reply.status != 200)
            return page;
        const Json answer = reply.json();
        page.total = answer["total"].get<qint64>();
        for (const Json &document : answer["documents"])
            page.ids.push_back(document["$id"].get<std::string>());
        return page;
    }

    // Returns a fresh copy each time, to which callers add their own limit, offset and cursor. It
    // reads GetParam(), so it works only while a parameterised test is running.
    static std::vector<Json> baseQueries()
    {
        const auto &[order, filter] = GetParam();
        std::vector<Json> queries = filter.queries;
        queries.insert(queries.end(), order.keys.begin(), order.keys.end());
        return queries;
    }

    // Without a cursor the page starts at the beginning of the sequence; the first page of a
    // forward walk is read that way.
    static Page pageOf(std::vector<Json> queries, qint64 limit, std::optional<Json> cursor = std::nullopt)
    {
        queries.push_back(pageQuery("limit", {limit}));
        if (cursor)
            queries.push_back(*cursor);
        return list(std::move(queries));
    }

    static World *s_world;
};

World *CursorPagingTest::s_world = nullptr;

TEST_P(CursorPagingTest, PagesJoinToTheLongRead)
{
    // The limit lies far above the 61 jobs, so one read holds the entire sequence. The next check
    // proves it was not cut: the total has to equal the number of ids returned.
    const Page whole = pageOf(baseQueries(), 5000);
    ASSERT_EQ(whole.total, qint64(whole.ids.size()));
    ASSERT_GT(whole.ids.size(), std::size_t(kPageSize)) << "the filter leaves several pages";

    // Forwards, each page after the last document of the one before, until a page is short.
    Ids forwards;
    std::optional<Json> cursor;
    // The bound ends the walk even if a cursor does not move on. Every full page adds 7 ids, so a
    // correct walk needs far fewer rounds, and one that repeats itself ends in a mismatch below
    // instead of an endless loop.
    for (std::size_t round = 0; round <= whole.ids.size(); ++round) {
        const Page page = pageOf(baseQueries(), kPageSize, cursor);
        EXPECT_EQ(page.total, whole.total) << "a cursor moves the page, not the total";
        forwards.insert(forwards.end(), page.ids.begin(), page.ids.end());
        // Leaving here also keeps back() off an empty page. When the count is a multiple of 7, the
        // last full page does not end the loop; the empty page after it does.
        if (page.ids.size() < std::size_t(kPageSize))
            break;
        cursor = after(page.ids.back());
    }
    EXPECT_EQ(forwards, whole.ids);

    // Backwards from the last document, each page before the first document of the one after.
    Ids backwards{whole.ids.back()};
    // A page before a cursor comes in the list's own order, not reversed, so it can be put in
    // front as a whole. With 61 jobs the walk starts from index 60, then reads 53 to 59, 46 to 52
    // and so on, down to a short page of 0 to 3.
    for (std::size_t round = 0; round <= whole.ids.size(); ++round) {
        const Page page = pageOf(baseQueries(), kPageSize, before(backwards.front()));
        EXPECT_EQ(page.total, whole.total);
        backwards.insert(backwards.begin(), page.ids.begin(), page.ids.end());
        if (page.ids.size() < std::size_t(kPageSize))
            break;
    }
    EXPECT_EQ(backwards, whole.ids);
}

TEST_P(CursorPagingTest, AnOffsetSkipsFromTheCursorOnward)
{
    const Page whole = pageOf(baseQueries(), 5000);
    // Index 11 is used as a cursor below.
    ASSERT_GE(whole.ids.size(), 12u);
    const auto slice = [&](std::size_t from, std::size_t count) {
        return Ids(whole.ids.begin() + std::ptrdiff_t(from), whole.ids.begin() + std::ptrdiff_t(from + count));
    };
    std::vector<Json> skipping = baseQueries();
    skipping.push_back(pageQuery("offset", {2}));
    // The cursor at index 4 makes index 5 the first candidate; the offset drops 5 and 6, and the
    // limit of 3 gives 7 to 9. Backwards from index 11, the offset drops 10 and 9, which leaves 6
    // to 8, still in list order.
    EXPECT_EQ(pageOf(skipping, 3, after(whole.ids[4])).ids, slice(7, 3));
    // Before the cursor, the skipped documents are the ones nearest to it.
    EXPECT_EQ(pageOf(skipping, 3, before(whole.ids[11])).ids, slice(6, 3));
    // Past the last document there is nothing; before the first neither.
    EXPECT_TRUE(pageOf(baseQueries(), 3, after(whole.ids.back())).ids.empty());
    EXPECT_TRUE(pageOf(baseQueries(), 3, before(whole.ids.front())).ids.empty());
}

INSTANTIATE_TEST_SUITE_P(OrdersAndFilters, CursorPagingTest,
                         ::testing::Combine(::testing::ValuesIn(kOrders), ::testing::ValuesIn(kFilters)),
                         [](const ::testing::TestParamInfo<std::tuple<Order, Filter>> &testCase) {
                             // Googletest wants unique test names of letters, digits and
                             // underscores, so the `name` fields must keep to these and must not
                             // repeat within their array. The first combination is called
                             // CreationOrder_Everything.
                             return std::string(std::get<0>(testCase.param).name) + "_" +
                                 std::get<1>(testCase.param).name;
                         });

TEST(CursorRefusal, ACursorWithoutADocumentOfTheCallersIsRefused)
{
    static constexpr const char *kInvalidCursor =
        "Invalid cursor: UID must contain at most 36 chars. Valid chars are a-z, A-Z, 0-9, and underscore. Can't "
        "start with a leading underscore";
    // A server of its own, because this test writes documents with fixed ids and counts on jobOfA
    // being the only job of its shop.
    World world;
    const QString jobs = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kJobs));
    const QString jobsOfB = World::documentsPath(world.shopB.databaseId, QLatin1String(World::kJobs));
    ASSERT_EQ(world.http.call("POST", jobs, world.ownerA, Json{{"documentId", "jobOfA"}, {"data", jobData(1)}}).status,
              201);
    ASSERT_EQ(
        world.http.call("POST", jobsOfB, world.ownerB, Json{{"documentId", "jobOfB"}, {"data", jobData(2)}}).status,
        201);
    // This test writes nothing to this collection. The cursor used with it, jobOfA, does exist
    // among the same shop's jobs, so the case shows that a cursor is looked up in the listed
    // collection alone.
    const QString neverWritten = World::documentsPath(world.shopA.databaseId,
                                                      QLatin1String(backend_ids::collection::kLoaners));
    // Two kinds of refusal share status 400 and differ in type: a well-formed id without a
    // document is not found, a malformed one is an invalid query. The ids of 36 and 37 characters
    // mark the border between them.
    struct Case
    {
        const char *name;
        QString path;
        Json cursor;
        const char *type;
        const char *message;
    } cases[] = {
        {"unknown id", jobs, after("nichtDa"), "general_cursor_not_found",
         "Document 'nichtDa' for the 'cursor' value not found."},
        {"unknown id before", jobs, before("nichtDa"), "general_cursor_not_found",
         "Document 'nichtDa' for the 'cursor' value not found."},
        {"another shop's document", jobs, after("jobOfB"), "general_cursor_not_found",
         "Document 'jobOfB' for the 'cursor' value not found."},
        {"collection without documents", neverWritten, after("jobOfA"), "general_cursor_not_found",
         "Document 'jobOfA' for the 'cursor' value not found."},
        {"36 characters", jobs, after(std::string(36, 'a')), "general_cursor_not_found",
         "Document 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' for the 'cursor' value not found."},
        // No id can be named so: refused before anything is looked up, as the service's id rule refuses it.
        {"no value", jobs, pageQuery("cursorAfter", Json::array()), "general_query_invalid", kInvalidCursor},
        {"a number", jobs, pageQuery("cursorBefore", {12}), "general_query_invalid", kInvalidCursor},
        {"too long", jobs, after(std::string(37, 'a')), "general_query_invalid", kInvalidCursor},
        {"a space", jobs, after("kein Auftrag"), "general_query_invalid", kInvalidCursor},
        {"an umlaut", jobs, before("Müller"), "general_query_invalid", kInvalidCursor},
        {"a leading underscore", jobs, after("_intern"), "general_query_invalid", kInvalidCursor},
        {"a leading hyphen", jobs, before("-a"), "general_query_invalid", kInvalidCursor},
        {"a leading period", jobs, after(".a"), "general_query_invalid", kInvalidCursor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RawReply reply = world.http.call(
            "GET", c.path + RawHttp::queryString({c.cursor, pageQuery("limit", {5})}), world.ownerA);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(reply.type(), c.type);
        if (c.message) {
            EXPECT_EQ(reply.json()["message"], c.message);
        }
    }
    // The same cursor where its document is the caller's reads on.
    const RawReply fine = world.http.call("GET", jobs + RawHttp::queryString({after("jobOfA")}), world.ownerA);
    // jobOfA is the shop's only job, so nothing follows it and the page is empty, while the total
    // still counts it.
    EXPECT_EQ(fine.status, 200) << fine.body.toStdString();
    EXPECT_EQ(fine.json()["total"], 1);
    EXPECT_TRUE(fine.json()["documents"].empty());
}

} // namespace
} // namespace corvalind::testing
