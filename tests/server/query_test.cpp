/*
 * Sends document list queries over HTTP to the server of a test World and checks which documents
 * come back, in what order and with what total. Small builders turn method names, attributes and
 * values into query JSON, and a table of cases runs against four shared jobs that are written once
 * per suite. Server-made ids are mapped back to short labels, so that results can be compared with
 * readable lists. Separate tests use a World of their own where they need another time zone, other
 * collections, or a search index they can change, drop and have rebuilt.
 */
#include "world.h"

#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "server/server_app.h"
#include "support/wait_until.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace corvalind::testing {
namespace {

// Builds a filter on one attribute. Braced values become a JSON array even when there is just one:
// q("equal", "pin", {222222}) gives "values":[222222]. Several values in one filter mean any of
// them, so {"s2", "s3"} on statusID matches j2 and j4.
Json q(const char *method, const char *attribute, Json values)
{
    return Json{{"method", method}, {"attribute", attribute}, {"values", std::move(values)}};
}
// Form for methods without an attribute of their own. For "and" and "or" the values are whole
// queries, which is how filters nest; for "limit" and "offset" they hold one number, and for
// "select" the keys to return.
Json q(const char *method, Json values) { return Json{{"method", method}, {"values", std::move(values)}}; }
// Leaves "values" out altogether, since the direction is already part of the method name.
Json order(const char *method, const char *attribute) { return Json{{"method", method}, {"attribute", attribute}}; }
// A null test has the same JSON shape as an order, method and attribute without values, so it
// forwards; only the method name tells the two apart.
Json nullCheck(const char *method, const char *attribute) { return order(method, attribute); }

// One word of the job search: a substring of any of the job search keys.
Json searchWord(const char *word)
{
    // Builds one "contains" per key under a single "or", so a word may match in any of the six
    // keys. Two such words side by side are both required, yet each may match in a different key:
    // "IPHONE" is found in the modell of j1 and "müller" in its customer. The key list is repeated
    // in TotalsCountExactlyTheMatchingDocuments and has to be changed there as well.
    Json alternatives = Json::array();
    for (const char *key : {"number", "modell", "storage", "customer", "status", "imei"})
        alternatives.push_back(q("contains", key, {word}));
    return q("or", alternatives);
}

// One row of the table test: the queries to send and the page they must produce.
struct QueryCase
{
    // Also becomes the last part of the GoogleTest name, so it must be unique within the table and
    // consist of letters, digits or underscores.
    const char *name;
    // Sent in this order, which matters for some methods: the first order is the main sort key and
    // later ones break its ties, and of two limits the first counts. Filters at this level must
    // all match.
    std::vector<Json> queries;
    std::vector<std::string> expected; // labels, in the order the page must list them
    // LimitAndOffsetKeepTotal lists two jobs but matches four, so it states 4. A row that leaves
    // this empty expects its page to hold every match.
    std::optional<qint64> total = std::nullopt; // when it differs from the page size
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// QueryCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const QueryCase &value, std::ostream *out) { *out << value.name; }

// Four jobs covering text, integer, float, bool, arrays, JSON text, "+" and umlauts, with keys left out.
const std::vector<std::pair<std::string, Json>> kJobs{
    {"j1",
     {{"number", "100"},
      {"modell", "iPhone Größe"},
      {"manufacturer", "Apple"},
      {"pin", 111111},
      {"rabatt", 5.5},
      {"archived", false},
      {"usedParts", {"p1", "p2"}},
      {"branchID", ""},
      {"statusID", "s1"},
      {"customer", R"({"name":"Müller"})"}}},
    {"j2",
     {{"number", "99"},
      {"modell", "Galaxy ÄRGER"},
      {"manufacturer", "samsung"},
      {"pin", 222222},
      {"rabatt", 0.0},
      {"archived", true},
      {"usedParts", {"p2"}},
      {"branchID", "b1"},
      {"statusID", "s2"},
      {"imei", "35+12"}}},
    {"j3",
     {{"number", "101"},
      {"modell", "Pixel"},
      {"manufacturer", "Google"},
      {"usedParts", Json::array()},
      {"statusID", "s1"},
      {"imei", "a+b"},
      {"color", "O'Brien"},
      {"storage", "64\\GB"},
      {"error", {R"({"index":1,"name":"Akku"})"}}}},
    {"j4",
     {{"number", "5"},
      {"modell", "iphone mini"},
      {"manufacturer", "APPLE"},
      {"pin", 444444},
      {"rabatt", 12},
      {"archived", false},
      {"statusID", "s3"},
      {"branchID", nullptr}}},
};

// Text sorts as text, so the numbers run "100", "101", "5", "99" and OrderAscTextAsText expects
// j1, j3, j4, j2. Null comes first ascending and last descending: RepeatedOrders puts j3 (no
// archived) first, then the false ones by descending pin, j4 (444444) before j1 (111111), then j2.
// Ties without a further order stay in creation order. A key left out matches neither equal nor
// notEqual, which is why NotEqualSkipsNull lacks j3. Adding or changing a job can therefore alter
// the expected list of many rows.
const QueryCase kCases[] = {
    {"NoQueriesInCreationOrder", {}, {"j1", "j2", "j3", "j4"}},
    {"EqualTextIgnoresCase", {q("equal", "manufacturer", {"apple"})}, {"j1", "j4"}},
    {"EqualFoldsUmlauts", {q("equal", "modell", {"galaxy ärger"})}, {"j2"}},
    {"EqualAnyOfSeveralValues", {q("equal", "statusID", {"s2", "s3"})}, {"j2", "j4"}},
    {"EqualInteger", {q("equal", "pin", {222222})}, {"j2"}},
    {"EqualFloatWithFraction", {q("equal", "rabatt", {12.0})}, {"j4"}},
    {"EqualFloatWithIntegerLiteral", {q("equal", "rabatt", {5.5, 0})}, {"j1", "j2"}},
    {"EqualBoolSkipsNull", {q("equal", "archived", {false})}, {"j1", "j4"}},
    {"EqualEmptyText", {q("equal", "branchID", {""})}, {"j1"}},
    {"EqualPlusSign", {q("equal", "imei", {"35+12"})}, {"j2"}},
    {"EqualOnKeyNeverWritten", {q("equal", "worker", {"u1"})}, {}},
    {"NotEqualTextIgnoresCase", {q("notEqual", "manufacturer", {"APPLE"})}, {"j2", "j3"}},
    {"NotEqualSkipsNull", {q("notEqual", "pin", {111111})}, {"j2", "j4"}},
    {"NotEqualBoolSkipsNull", {q("notEqual", "archived", {true})}, {"j1", "j4"}},
    {"ContainsSubstringWithUmlaut", {q("contains", "modell", {"GRÖ"})}, {"j1"}},
    {"ContainsAnyOfSeveralSubstrings", {q("contains", "modell", {"pix", "MINI"})}, {"j3", "j4"}},
    {"ContainsInsideJsonText", {q("contains", "customer", {"müller"})}, {"j1"}},
    {"ContainsPlusSign", {q("contains", "imei", {"+"})}, {"j2", "j3"}},
    {"ContainsArrayElement", {q("contains", "usedParts", {"p2"})}, {"j1", "j2"}},
    {"ContainsArrayIsNoSubstring", {q("contains", "usedParts", {"p"})}, {}},
    {"ContainsWholeJsonElement", {q("contains", "error", {R"({"index":1,"name":"Akku"})"})}, {"j3"}},
    {"IsNullInteger", {nullCheck("isNull", "pin")}, {"j3"}},
    {"IsNullBool", {nullCheck("isNull", "archived")}, {"j3"}},
    {"IsNullArray", {nullCheck("isNull", "usedParts")}, {"j4"}},
    {"IsNullAbsentOrWrittenNull", {nullCheck("isNull", "branchID")}, {"j3", "j4"}},
    {"IsNotNullFloat", {nullCheck("isNotNull", "rabatt")}, {"j1", "j2", "j4"}},
    {"IsNotNullEmptyArray", {nullCheck("isNotNull", "usedParts")}, {"j1", "j2", "j3"}},
    {"OrOfEqualAndIsNull",
     {q("or", {q("equal", "archived", {false}), nullCheck("isNull", "archived")})},
     {"j1", "j3", "j4"}},
    {"AndWithNestedOr",
     {q("and",
        {q("equal", "manufacturer", {"apple"}),
         q("or", {q("contains", "modell", {"mini"}), q("equal", "pin", {111111})})})},
     {"j1", "j4"}},
    {"OrOfAndsPerWord",
     {q("or",
        {q("and", {q("contains", "modell", {"iphone"}), q("equal", "archived", {false})}),
         q("equal", "number", {"101"})})},
     {"j1", "j3", "j4"}},
    {"SeveralFiltersAreAnded", {q("equal", "statusID", {"s1"}), q("contains", "imei", {"+"})}, {"j3"}},
    {"OrderAscTextAsText", {order("orderAsc", "number")}, {"j1", "j3", "j4", "j2"}},
    {"OrderDescTextAsText", {order("orderDesc", "number")}, {"j2", "j4", "j3", "j1"}},
    {"OrderIgnoresCaseTiesInCreationOrder", {order("orderAsc", "manufacturer")}, {"j1", "j4", "j3", "j2"}},
    {"RepeatedOrders", {order("orderAsc", "archived"), order("orderDesc", "pin")}, {"j3", "j4", "j1", "j2"}},
    {"OrderFloatDesc", {order("orderDesc", "rabatt")}, {"j4", "j1", "j2", "j3"}},
    {"LimitAndOffsetKeepTotal", {order("orderAsc", "number"), q("limit", {2}), q("offset", {1})}, {"j3", "j4"}, 4},
    {"FirstLimitWins", {q("limit", {1}), q("limit", {3})}, {"j1"}, 4},
    {"TotalCountsFilteredMatches", {q("equal", "manufacturer", {"apple"}), q("limit", {1})}, {"j1"}, 2},
    {"OffsetPastTheEnd", {q("offset", {10})}, {}, 4},
    {"CreatedAtBetweenWideBounds",
     {q("between", "$createdAt", {"2000-01-01T00:00:00", "2100-01-01T00:00:00"})},
     {"j1", "j2", "j3", "j4"}},
    {"CreatedAtBetweenPast", {q("between", "$createdAt", {"2000-01-01T00:00:00", "2000-12-31T00:00:00"})}, {}},
    // Substring searches over the search keys, which a trigram index narrows before the exact check.
    {"SearchWordsAndedAcrossKeys", {q("and", {searchWord("IPHONE"), searchWord("müller")})}, {"j1"}},
    {"SearchShortWordBesideLongOne", {searchWord("mi"), searchWord("iphone")}, {"j4"}},
    {"SearchOnlyShortWords", {searchWord("PH"), searchWord("i")}, {"j1", "j4"}},
    {"SearchEmptyWord", {q("contains", "modell", {""})}, {"j1", "j2", "j3", "j4"}},
    {"SearchUmlautsInAnyCase",
     {q("or", {q("contains", "modell", {"GRÖßE"}), q("contains", "modell", {"ärger"})})},
     {"j1", "j2"}},
    {"SearchPlusInsideWord", {searchWord("5+1")}, {"j2"}},
    {"SearchQuoteInsideWord", {q("contains", "customer", {R"("name")"})}, {"j1"}},
    {"SearchNulInsideWord", {q("contains", "modell", {std::string("ip\0hone", 7)})}, {}},
    {"SearchOrOfDifferentWords",
     {q("or", {q("contains", "modell", {"pixel"}), q("contains", "customer", {"MÜLLER"})})},
     {"j1", "j3"}},
    {"SearchOrWithKeyOutsideTheIndex",
     {q("or", {q("contains", "modell", {"pixel"}), q("equal", "manufacturer", {"samsung"})})},
     {"j2", "j3"}},
    {"SearchAndInsideOr",
     {q("or",
        {q("and", {q("contains", "modell", {"iphone"}), q("equal", "archived", {false})}),
         q("contains", "modell", {"galaxy"})})},
     {"j1", "j2", "j4"}},
    {"SearchSeveralValuesOfOneKey", {q("contains", "modell", {"pixel", "mini", "xy"})}, {"j2", "j3", "j4"}},
    {"SearchOrderedPageKeepsTotal", {searchWord("iphone"), order("orderDesc", "number"), q("limit", {1})}, {"j4"}, 2},
    {"SearchOffsetPastTheEnd", {searchWord("iphone"), q("offset", {5})}, {}, 2},
    {"SearchWithoutMatch", {searchWord("nokia")}, {}},
    // Values travel as bound parameters: quotes and SQL in a value are just characters.
    {"EqualWithQuote", {q("equal", "color", {"o'brien"})}, {"j3"}},
    {"ContainsWithQuote", {q("contains", "color", {"'BRI"})}, {"j3"}},
    {"StartsWithQuote", {q("startsWith", "color", {"O'"})}, {"j3"}},
    {"EqualInjectionStringIsAValue", {q("equal", "color", {"' OR '1'='1"})}, {}},
    {"NotEqualInjectionStringIsAValue", {q("notEqual", "color", {"' OR '1'='1"})}, {"j3"}},
    {"ContainsInjectionStringIsAValue", {q("contains", "modell", {"' OR '1'='1"})}, {}},
    {"SearchInjectionStringIsAValue", {q("search", "modell", {"\") OR 1=1 --"})}, {}},
    {"OrOfInjectionAndQuote",
     {q("or", {q("equal", "manufacturer", {"x' OR 'a'='a"}), q("equal", "color", {"O'Brien"})})},
     {"j3"}},
    // Nor are wildcards and escapes: `%`, `_` and a backslash match only themselves in every kind of filter.
    {"EqualWildcardsAreLiteral", {q("equal", "statusID", {"s_", "%"})}, {}},
    {"NotEqualWildcardIsLiteral", {q("notEqual", "manufacturer", {"%"})}, {"j1", "j2", "j3", "j4"}},
    {"LessThanInjectionComparesAsText", {q("lessThan", "color", {"o'brien'); DROP TABLE x; --"})}, {"j3"}},
    {"GreaterThanQuote", {q("greaterThan", "color", {"O'"})}, {"j3"}},
    {"BetweenQuotedBounds", {q("between", "color", {"o'a", "O'C"})}, {"j3"}},
    {"StartsWithUnderscoreIsLiteral", {q("startsWith", "color", {"_'"})}, {}},
    {"EndsWithQuote", {q("endsWith", "color", {"'BRIEN"})}, {"j3"}},
    {"EndsWithWildcardsAreLiteral", {q("endsWith", "color", {"_ien"}), q("endsWith", "color", {"%"})}, {}},
    {"ContainsWildcardsAreLiteral", {q("contains", "modell", {"%", "_", "\\"})}, {}},
    {"ContainsBackslashIsLiteral", {q("contains", "storage", {"4\\g"})}, {"j3"}},
    {"ContainsWildcardBesideBackslashIsLiteral", {q("contains", "storage", {"4_g", "4%"})}, {}},
    {"ContainsElementInjectionIsAValue", {q("contains", "usedParts", {"p1') OR 1=1 --", "%", "p_"})}, {}},
    {"SearchInjectionWordsAreWords", {q("search", "modell", {"'); DROP TABLE x; --"})}, {}},
    // The search method, answered from the search index: whole words, the last one as a prefix, phrases.
    {"SearchMethodWholeWord", {q("search", "modell", {"IPHONE"})}, {"j1", "j4"}},
    {"SearchMethodLastWordIsPrefix", {q("search", "modell", {"gal"})}, {"j2"}},
    {"SearchMethodAnyOfTheWords", {q("search", "modell", {"pixel größe"})}, {"j1", "j3"}},
    {"SearchMethodInnerWordsAreWhole", {q("search", "modell", {"iph mini"})}, {"j4"}},
    {"SearchMethodNoMatchInsideAWord", {q("search", "modell", {"phone"})}, {}},
    {"SearchMethodPhrase", {q("search", "modell", {"\"iphone mini\""})}, {"j4"}},
    {"SearchMethodPhraseKeepsItsOrder", {q("search", "modell", {"\"mini iphone\""})}, {}},
    {"SearchMethodOperatorsAreBlanks", {q("search", "modell", {"+ärger -x*"})}, {"j2"}},
    {"SearchMethodOnlyOperators", {q("search", "modell", {"+-*"})}, {}},
    {"SearchMethodInsideJsonText", {q("search", "customer", {"müller"})}, {"j1"}},
    {"SearchMethodBesideFilters",
     {q("search", "modell", {"iphone"}), q("equal", "archived", {false}), order("orderDesc", "number")},
     {"j4", "j1"}},
};

// Shares one World between its tests, because starting a server for each row would be costly.
// GoogleTest treats the TEST_P rows and the TEST_F tests as two suites, so the setup runs once for
// each of them. GetParam() may be called in the TEST_P body only; the TEST_F tests have no
// parameter. Whatever a test writes stays visible to the later ones of its suite, so a change must
// not affect what they expect.
class QueryTest : public ::testing::TestWithParam<QueryCase>
{
public:
    static void SetUpTestSuite()
    {
        s_world = new World;
        for (const auto &[label, data] : kJobs) {
            // Jobs are posted one after another in the order of kJobs, and rows without an order
            // query rely on exactly this creation order. The owner writes here, while the tests of
            // this fixture list as the worker.
            const RawReply reply = s_world->http.call("POST", jobsPath(), s_world->ownerA,
                                                      Json{{"documentId", "unique()"}, {"data", data}});
            ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
            // The server picks the id for "unique()", so it has to be read from the reply. Later
            // pages are translated through this map into labels.
            s_ids[reply.json()["$id"].get<std::string>()] = label;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }
    // Needs s_world, so it may be called only between suite setup and teardown.
    static QString jobsPath() { return World::documentsPath(s_world->shopA.databaseId, QLatin1String(World::kJobs)); }

    static World *s_world;
    static std::map<std::string, std::string> s_ids; // document id → label
};

World *QueryTest::s_world = nullptr;
std::map<std::string, std::string> QueryTest::s_ids;

TEST_P(QueryTest, ListsTheExpectedPage)
{
    const QueryCase &test = GetParam();
    // The queries go into the URL of a plain GET, so each row also covers their encoding and
    // parsing, including quotes, umlauts, "+" and the NUL character.
    const RawReply reply = s_world->http.call("GET", jobsPath() + RawHttp::queryString(test.queries), s_world->workerA);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const Json page = reply.json();
    std::vector<std::string> labels;
    // An id the map does not know yields an empty label, which no row expects, so a stray document
    // appears as a mismatch in the comparison below.
    for (const auto &document : page["documents"])
        labels.push_back(s_ids[document["$id"].get<std::string>()]);
    // Compares vectors, so a wrong order or a repeated document fails just like a missing one.
    EXPECT_EQ(labels, test.expected);
    // The total counts all matches before limit and offset: OffsetPastTheEnd gets an empty page
    // and still a total of 4.
    EXPECT_EQ(page["total"].get<qint64>(), test.total.value_or(qint64(test.expected.size())));
}

// Test names are put together from this prefix, the fixture, the test and the row, for example
// Jobs/QueryTest.ListsTheExpectedPage/EqualInteger, which can be passed to --gtest_filter to run a
// single row.
INSTANTIATE_TEST_SUITE_P(Jobs, QueryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QueryCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

TEST_F(QueryTest, SelectReturnsOnlyTheListedKeys)
{
    const RawReply list = s_world->http.call(
        "GET",
        jobsPath() +
            RawHttp::queryString({q("select", {"number", "$id"}), order("orderDesc", "number"), q("limit", {1})}),
        s_world->workerA);
    // "99" is the greatest number when compared as text, so descending order with a limit of 1
    // yields j2.
    const Json page = list.json();
    ASSERT_EQ(page["documents"].size(), 1u);
    const Json &first = page["documents"][0];
    // Exactly two keys: the system keys are left out too unless they are selected, and $id is here
    // because the query names it. The total is not affected by the selection.
    EXPECT_EQ(first.size(), 2u) << first.dump();
    EXPECT_EQ(first["number"], "99");
    EXPECT_EQ(s_ids[first["$id"].get<std::string>()], "j2");
    EXPECT_EQ(page["total"], 4);

    const std::string id = first["$id"].get<std::string>();
    const Json one = s_world->http
                         .call("GET", jobsPath() + u'/' + toQString(id) + RawHttp::queryString({q("select", {"pin"})}),
                               s_world->workerA)
                         .json();
    // Select works on a single document as well. Comparing the whole object proves that nothing
    // else is returned, not even $id.
    EXPECT_EQ(one, (Json{{"pin", 222222}}));
}

TEST_F(QueryTest, DocumentsCarryEveryDeclaredKeyAndFloatsKeepTheirFraction)
{
    const Json page =
        s_world->http.call("GET", jobsPath() + RawHttp::queryString({q("equal", "number", {"5"})}), s_world->workerA)
            .json();
    const Json &job = page["documents"][0];
    // Keys that were never written are still delivered, as null, so the size depends on the schema
    // and not on the data of j4. Declaring a further key for jobs means raising the 52.
    EXPECT_EQ(job.size(), 52u + 6u) << "52 declared keys and six system keys";
    EXPECT_TRUE(job["worker"].is_null());
    EXPECT_EQ(job["$databaseId"], s_world->shopA.databaseId.toStdString());
    EXPECT_EQ(job["$collectionId"], World::kJobs);
    // Looks at the serialized text because a parsed comparison would treat 12 and 12.0 as equal.
    // The job was written with the integer 12 and has to come back as 12.0, since the key is a
    // float.
    EXPECT_NE(dumpJson(job).indexOf("\"rabatt\":12.0"), -1) << dumpJson(job).toStdString();
}

TEST_F(QueryTest, BracketsWithoutIndexAndSystemKeys)
{
    // The Dart form "queries[]=…" with '+' sent literally as %2B.
    const QString dart = QStringLiteral("?queries%5B%5D=") +
        QString::fromLatin1(dumpJson(q("equal", "imei", {"35+12"})).toPercentEncoding()) +
        QStringLiteral("&queries%5B%5D=") + QString::fromLatin1(dumpJson(q("limit", {5})).toPercentEncoding());
    // Percent-encoding turns the "+" of the value into %2B. A bare "+" in a query string is
    // commonly read as a blank, and "35 12" would not match j2.
    const Json page = s_world->http.call("GET", jobsPath() + dart, s_world->workerA).json();
    ASSERT_EQ(page["total"], 1) << page.dump();
    EXPECT_EQ(s_ids[page["documents"][0]["$id"].get<std::string>()], "j2");

    std::string firstId;
    for (const auto &[id, label] : s_ids)
        firstId = label == "j1" ? id : firstId;
    // The change comes later than every job's last one.
    const Json before =
        s_world->http
            .call("GET", jobsPath() + RawHttp::queryString({order("orderDesc", "$updatedAt"), q("limit", {1})}),
                  s_world->workerA)
            .json();
    // The newest $updatedAt among all jobs, taken from the top of a descending list. It must
    // parse, or the wait below would have nothing meaningful to compare with.
    const QDateTime latest = QDateTime::fromString(toQString(before["documents"][0]["$updatedAt"].get<std::string>()),
                                                   Qt::ISODateWithMs);
    ASSERT_TRUE(latest.isValid());
    // If the change fell into the same instant as the last write, both jobs would tie on
    // $updatedAt and j1 would not be certain to come first.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTimeUtc() > latest; }));
    // No color was ever set on j1, so writing null moves its $updatedAt but leaves the values that
    // the other tests of the suite look for as they were.
    ASSERT_EQ(s_world->http
                  .call("PATCH", jobsPath() + u'/' + toQString(firstId), s_world->ownerA,
                        Json{{"data", {{"color", nullptr}}}})
                  .status,
              200);
    const Json newest =
        s_world->http
            .call("GET", jobsPath() + RawHttp::queryString({order("orderDesc", "$updatedAt"), q("limit", {1})}),
                  s_world->workerA)
            .json();
    EXPECT_EQ(s_ids[newest["documents"][0]["$id"].get<std::string>()], "j1");
    const std::string someId = newest["documents"][0]["$id"].get<std::string>();
    const Json byId =
        s_world->http.call("GET", jobsPath() + RawHttp::queryString({q("equal", "$id", {someId})}), s_world->workerA)
            .json();
    EXPECT_EQ(byId["total"], 1);
}

// An invoice for the datetime test. The label is also written to its number, while the expected
// lists are matched through the id.
struct Dated
{
    const char *label;
    const char *date;
};

TEST(QueryDatetime, BetweenComparesInstantsWithZoneLessLocalTimes)
{
    // Fixes the zone in which texts without an offset are read, so the results do not depend on
    // the machine. Berlin is one hour ahead of UTC on all dates used here. It is set before the
    // World exists and paired with the reset at the end.
    Clock::setTimeZone(QTimeZone("Europe/Berlin"));
    World world;
    const QString invoices = World::documentsPath(world.shopA.databaseId,
                                                  QString::fromLatin1(backend_ids::collection::kInvoices));
    const Dated dated[] = {{"lastJanuaryEvening", "2024-01-31T23:30:00"}, // 22:30 UTC
                           {"firstFebruaryNight", "2024-02-01T00:30:00+01:00"}, // 23:30 UTC the day before
                           {"februaryUtc", "2024-02-01T10:00:00.000Z"},
                           {"march", "2024-03-01"},
                           {"empty", ""}};
    std::map<std::string, std::string> labels;
    for (const auto &[label, date] : dated) {
        const RawReply reply = world.http.call(
            "POST", invoices, world.ownerA,
            Json{{"documentId", "unique()"}, {"data", {{"date", date}, {"number", label}}}});
        ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
        // The text comes back unchanged, whatever its offset or precision; reading it as an
        // instant matters only for filters and sorting.
        EXPECT_EQ(reply.json()["date"], date) << "stored as written";
        labels[reply.json()["$id"].get<std::string>()] = label;
    }
    // Runs the queries and returns labels in page order. It uses EXPECT because the fatal ASSERT
    // macros work only in functions that return void.
    const auto find = [&](std::vector<Json> queries) {
        std::vector<std::string> found;
        const RawReply reply = world.http.call("GET", invoices + RawHttp::queryString(queries), world.workerA);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        const Json page = reply.json();
        for (const auto &document : page["documents"])
            found.push_back(labels[document["$id"].get<std::string>()]);
        return found;
    };
    using Labels = std::vector<std::string>;
    // The bounds have no zone, so they mean 2024-01-31 23:00 UTC to 2024-02-29 22:59:59.999 UTC.
    // The entry at 23:30 UTC on 31 January is inside, the one at 22:30 UTC is outside, and the
    // March entry lies after the upper bound.
    EXPECT_EQ(find({q("between", "date", {"2024-02-01T00:00:00", "2024-02-29T23:59:59.999"})}),
              (Labels{"firstFebruaryNight", "februaryUtc"}));
    // Both bounds are the same instant, written in UTC, while the matching invoice holds 23:30
    // local time. Comparing the texts would find nothing.
    EXPECT_EQ(find({q("between", "date", {"2024-01-31T22:30:00Z", "2024-01-31T22:30:00Z"})}),
              (Labels{"lastJanuaryEvening"}))
        << "inclusive at both ends";
    // The filter applies although it is listed after the limit: the empty date is removed first,
    // then the three earliest of the remaining four are kept and March is cut off.
    EXPECT_EQ(find({order("orderAsc", "date"), q("limit", {3}), nullCheck("isNotNull", "date")}),
              (Labels{"lastJanuaryEvening", "firstFebruaryNight", "februaryUtc"}));
    EXPECT_EQ(find({nullCheck("isNull", "date")}), (Labels{"empty"})) << "an empty datetime text counts as null";
    Clock::reset();
}

TEST(QueryPaging, DefaultPageIsTwentyFiveWithTheExactTotal)
{
    World world;
    const QString faults = World::documentsPath(world.shopA.databaseId,
                                                QString::fromLatin1(backend_ids::collection::kFaults));
    // Thirty entries are more than one default page holds, and the index records the creation
    // order from 0 to 29.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(world.http
                      .call("POST", faults, world.ownerA,
                            Json{{"documentId", "unique()"}, {"data", {{"index", i}, {"name", "F"}}}})
                      .status,
                  201);
    const Json page = world.http.call("GET", faults, world.workerA).json();
    EXPECT_EQ(page["total"], 30);
    // Has to be fatal, because the next check reads element 24, which does not exist on a shorter
    // page.
    ASSERT_EQ(page["documents"].size(), 25u);
    EXPECT_EQ(page["documents"][24]["index"], 24) << "creation order without an order query";
    // A limit above the default is accepted, and the offset skips the 25 entries of the first
    // page, which leaves those with index 25 to 29.
    const Json last =
        world.http.call("GET", faults + RawHttp::queryString({q("limit", {100}), q("offset", {25})}), world.workerA)
            .json();
    EXPECT_EQ(last["documents"].size(), 5u);
}

TEST(QueryIntegerArrays, ContainsMatchesElements)
{
    World world;
    const QString statistics = World::documentsPath(world.shopA.databaseId,
                                                    QString::fromLatin1(backend_ids::collection::kStatistics));
    world.http.call("POST", statistics, world.ownerA,
                    Json{{"documentId", "unique()"}, {"data", {{"year", 2024}, {"newJobs", {1, 2, 3}}}}});
    world.http.call("POST", statistics, world.ownerA,
                    Json{{"documentId", "unique()"}, {"data", {{"year", 2025}, {"newJobs", {4}}}}});
    // One matching value is enough: 2 is an element of the 2024 array and 9 is in neither, so only
    // that document is found.
    const Json page =
        world.http.call("GET", statistics + RawHttp::queryString({q("contains", "newJobs", {2, 9})}), world.workerA)
            .json();
    ASSERT_EQ(page["total"], 1);
    EXPECT_EQ(page["documents"][0]["year"], 2024);
    EXPECT_EQ(page["documents"][0]["newJobs"], Json::array({1, 2, 3}));
}

// The search index follows every write and is made for data stored before it existed.
TEST(QuerySearch, FollowsEveryWriteAndIsBuiltForOlderData)
{
    World w;
    const QString jobsPath = World::documentsPath(w.shopA.databaseId, QLatin1String(World::kJobs));
    // Returns how many jobs hold the word in one of the search keys. Reading the total is enough,
    // as this World has a single job and the answer can only be 0 or 1.
    const auto found = [&](const char *word) {
        const RawReply reply = w.http.call("GET", jobsPath + RawHttp::queryString({searchWord(word)}), w.ownerA);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json()["total"].get<qint64>();
    };
    const RawReply created = w.http.call("POST", jobsPath, w.ownerA,
                                         Json{{"documentId", "unique()"}, {"data", {{"modell", "Nokia 3310"}}}});
    ASSERT_EQ(created.status, 201);
    const QString job = jobsPath + u'/' + toQString(created.json()["$id"].get<std::string>());

    // A change and the totals that must hold right after it, as pairs of word and count.
    struct Step
    {
        const char *name;
        std::function<void()> change;
        std::vector<std::pair<const char *, qint64>> totals;
    };
    // The steps act on the same job and build on each other, so their order matters. "created"
    // changes nothing and checks the state after the POST. "updated" must both drop the old words
    // (nokia goes to 0) and add the new ones, with "86-Ö" found in lower case. The third step
    // writes a key that is not searched, which must not cost the job its index entries.
    const Step steps[] = {
        {"created", [] {}, {{"nokia", 1}, {"3310", 1}, {"fairphone", 0}}},
        {"updated",
         [&] {
             // A failing ASSERT leaves only this lambda, not the test. The totals of the step are
             // still checked and reported under its name.
             ASSERT_EQ(
                 w.http.call("PATCH", job, w.ownerA, Json{{"data", {{"modell", "Fairphone 4"}, {"imei", "86-Ö"}}}})
                     .status,
                 200);
         },
         {{"nokia", 0}, {"fairphone", 1}, {"86-ö", 1}}},
        {"other keys updated",
         [&] {
             ASSERT_EQ(w.http.call("PATCH", job, w.ownerA, Json{{"data", {{"color", "grün"}}}}).status, 200);
         },
         {{"fairphone", 1}}},
        {"index lost, server restarted",
         [&] {
             // Goes past HTTP straight to the database of the running server, to bring it into the
             // state of data stored before the search index existed.
             auto &db = w.server.backend().database();
             // The collection's table has a generated name, so it is looked up by collection and
             // database. The lambda also ends the life of the prepared statement before the schema
             // is changed. Without a matching row the name stays empty and the ASSERT below stops
             // the step.
             const QString name = [&] {
                 auto table = db.prepare(
                     "SELECT table_name FROM collection_tables WHERE collection_id = ? AND database_id = ?");
                 table.bindAll({QLatin1String(World::kJobs), w.shopA.databaseId});
                 return table.step() ? table.text(0) : QString();
             }();
             ASSERT_FALSE(name.isEmpty());
             // Table and trigger names cannot be bound as parameters, so they are put into the SQL
             // text in double quotes. The three triggers share the table's name as their prefix
             // and are dropped before the search table itself.
             for (const char *trigger : {"_search_insert", "_search_update", "_search_delete"})
                 db.exec(QStringLiteral("DROP TRIGGER \"%1%2\"").arg(name, QLatin1String(trigger)).toStdString());
             db.exec(QStringLiteral("DROP TABLE \"%1_search\"").arg(name).toStdString());
             // The restart has to rebuild the index from the stored documents: "fairphone" must be
             // found again, and "nokia", overwritten two steps earlier, must not return. The
             // deletion that follows then runs against the rebuilt index.
             w.server.restart();
         },
         {{"fairphone", 1}, {"nokia", 0}}},
        {"deleted", [&] { ASSERT_EQ(w.http.call("DELETE", job, w.ownerA).status, 204); }, {{"fairphone", 0}}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (const auto &[word, total] : step.totals)
            EXPECT_EQ(found(word), total) << word;
    }
}

// The total of a search is counted apart from its page: it must count exactly the documents the page filter
// lets through, not every candidate of the search index (a document holding the needle's pieces apart), and
// no document that another filter or a key outside the searched ones excludes.
TEST(QuerySearch, TotalsCountExactlyTheMatchingDocuments)
{
    World w;
    const QString jobsPath = World::documentsPath(w.shopA.databaseId, QLatin1String(World::kJobs));
    // Labels serve as document ids here, so results need no translation. "pieces-apart" is the
    // tricky one: "iphone" splits into "iph" and "one", and the job has the first in "Iphis" and
    // the second in "Telefone", but the whole word in neither. "phone-elsewhere" has the word only
    // in color, which is not a search key.
    const std::map<std::string, Json> fixtures{
        {"phone-and-name", {{"modell", "iPhone 12"}, {"customer", "Kim Müller"}}},
        {"phone-in-storage", {{"modell", "Galaxy"}, {"storage", "Fach IPHONE"}, {"kva", true}}},
        {"pieces-apart", {{"modell", "Iphis"}, {"storage", "Telefone"}}},
        {"phone-elsewhere", {{"modell", "Pixel"}, {"color", "iphone-blau"}}},
        {"name-only", {{"customer", "MÜLLERIN"}, {"status", "Abholbereit"}}},
    };
    for (const auto &[id, data] : fixtures)
        ASSERT_EQ(w.http.call("POST", jobsPath, w.ownerA, Json{{"documentId", id}, {"data", data}}).status, 201);

    // Like searchWord, but each key accepts either of two words. This time "pieces-apart" does
    // match, through "telefone" in its storage.
    Json bothWords = Json::array();
    for (const char *key : {"number", "modell", "storage", "customer", "status", "imei"})
        bothWords.push_back(q("contains", key, {"iphone", "telefone"}));
    // The expected ids form a set, since these searches have no order query and only membership
    // and count matter.
    struct Case
    {
        const char *name;
        std::vector<Json> filters;
        std::set<std::string> expected;
    };
    const Case searches[] = {
        {"OneWordEveryKey", {searchWord("iphone")}, {"phone-and-name", "phone-in-storage"}},
        {"TwoWords", {searchWord("iphone"), searchWord("MÜLLER")}, {"phone-and-name"}},
        {"TwoWordsInOneAnd", {q("and", {searchWord("iphone"), searchWord("müller")})}, {"phone-and-name"}},
        {"SomeKeysOnly",
         {q("or", {q("contains", "modell", {"iphone"}), q("contains", "customer", {"iphone"})})},
         {"phone-and-name"}},
        {"WithAnotherFilter", {searchWord("iphone"), q("equal", "kva", {true})}, {"phone-in-storage"}},
        {"AnyOfTwoNeedles", {q("or", bothWords)}, {"phone-and-name", "phone-in-storage", "pieces-apart"}},
        {"NameFolded", {searchWord("Müller")}, {"phone-and-name", "name-only"}},
        {"NoMatch", {searchWord("nokia")}, {}},
    };
    for (const Case &c : searches) {
        SCOPED_TRACE(c.name);
        std::vector<Json> queries = c.filters;
        // Far above the five fixtures, so the page holds every match and its ids can be held
        // against the total.
        queries.push_back(q("limit", {100}));
        const RawReply reply = w.http.call("GET", jobsPath + RawHttp::queryString(queries), w.ownerA);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        const Json page = reply.json();
        std::set<std::string> ids;
        for (const auto &document : page["documents"])
            ids.insert(document["$id"].get<std::string>());
        EXPECT_EQ(ids, c.expected);
        EXPECT_EQ(page["total"].get<qint64>(), qint64(c.expected.size()));
    }
}

} // namespace
} // namespace corvalind::testing
