/*
 * Sends queries to the test server and compares which seeded documents come back, in which order
 * and with which total. The suite setup creates a shop, signs its owner in and stores the four
 * jobs of kSeed; the tests only read them, so the cases can share the data and run in any order.
 * Each row of kCases runs as a test of its own, and one further test covers select, which changes
 * the shape of the documents and not their choice.
 */
#include "support/backend_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/utils/iso_date.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvalind::testing {
namespace {

using namespace appwrite;

// Four jobs, created in this order; absent keys are null on the server.
const char *kSeed[] = {
    R"({"number":"1","customer":"Müller","status":"offen","error":["Display","Akku"],"pin":10,"rabatt":1.5,"kva":true,"modell":"iPhone 12+"})",
    R"({"number":"2","customer":"MÜLLER-Lüdenscheidt","status":"Fertig","error":["Akku"],"pin":20,"rabatt":0.0,"kva":false,"modell":"Galaxy S+"})",
    R"({"number":"3","customer":"Straße","status":"offen","error":[],"pin":30,"kva":false,"modell":"Pixel"})",
    R"({"number":"4","status":"wartend","error":["Kamera"],"pin":40,"kva":true,"modell":"a b+c"})",
};

struct QueryCase
{
    const char *name;
    // A function and not a finished list, because localDay reads the clock: the strings are built
    // when the test runs, not when the table is initialised.
    std::function<QStringList()> queries;
    std::vector<const char *> numbers; // in the order the page lists them
    qint64 total = -1; // -1: as many as listed
};

// GoogleTest finds this overload by the argument's type and prints the name of the case, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const QueryCase &c, std::ostream *out) { *out << c.name; }

class Queries
    : public BackendSuite
    , public ::testing::WithParamInterface<QueryCase>
{
public:
    static void SetUpTestSuite()
    {
        BackendSuite::SetUpTestSuite();
        // The expected numbers and totals hold only while the job collection of this shop contains
        // nothing but kSeed.
        shop = new TestShop(world->server.createShop(QStringLiteral("Abfrage"), QStringLiteral("abfrage@example.de"),
                                                     QString::fromLatin1(kPassword)));
        // The raw static pointer takes over the ownership; TearDownTestSuite deletes it.
        client = signedIn(shop->ownerEmail).release();
        // Each create is awaited before the next one starts, so the creation order is the order of
        // kSeed. Cases without an order query expect their documents in this order.
        for (const char *document : kSeed)
            await(Databases(*client).createDocument(shop->databaseId, QString::fromLatin1(kJobs),
                                                    QStringLiteral("unique()"), parseJson(QByteArray(document))));
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order of their creation, and before the base teardown.
        delete client;
        delete shop;
        BackendSuite::TearDownTestSuite();
    }
    static TestShop *shop;
    static Client *client;
};

TestShop *Queries::shop = nullptr;
Client *Queries::client = nullptr;

TEST_P(Queries, FindExactlyTheMatchingDocuments)
{
    const QueryCase &c = GetParam();
    const DocumentList page = await(
        Databases(*client).listDocuments(shop->databaseId, QString::fromLatin1(kJobs), c.queries()));
    std::vector<std::string> numbers;
    for (const Json &document : page.documents)
        numbers.push_back(jsonString(document, "number").toStdString());
    // The vectors are compared element by element, so a wrong order fails as well as a wrong
    // choice.
    EXPECT_EQ(numbers, std::vector<std::string>(c.numbers.begin(), c.numbers.end()));
    EXPECT_EQ(page.total, c.total < 0 ? qint64(c.numbers.size()) : c.total);
}

// The literals hold umlauts and a sharp s, two bytes each in UTF-8; fromLatin1 would make two
// wrong characters of each.
QString text(const char *value) { return QString::fromUtf8(value); }
// Relative to now, so the table holds on any day: -1 to 1 encloses the moment of seeding, 1 to 2
// lies after it.
QString localDay(int days) { return toIsoStringLocal(QDateTime::currentDateTime().addDays(days)); }

// The seed makes near misses possible: mÜller equals the Müller of job 1 whatever the case, but
// not the longer MÜLLER-Lüdenscheidt of job 2. Job 4 has no customer, so notEqual on customer must
// leave it out although null is not Müller.
const QueryCase kCases[] = {
    {"EqualIgnoresCaseOfUmlauts", [] { return QStringList{Query::equal(text("customer"), text("mÜller"))}; }, {"1"}},
    {"EqualAnyOf",
     [] {
         return QStringList{Query::equal(text("status"), QStringList{text("offen"), text("wartend")})};
     },
     {"1", "3", "4"}},
    {"EqualInteger", [] { return QStringList{Query::equal(text("pin"), 20)}; }, {"2"}},
    {"EqualBool", [] { return QStringList{Query::equal(text("kva"), true)}; }, {"1", "4"}},
    {"EqualFloat", [] { return QStringList{Query::equal(text("rabatt"), 1.5)}; }, {"1"}},
    {"EqualWithPlusAndBlank", [] { return QStringList{Query::equal(text("modell"), text("a b+c"))}; }, {"4"}},
    {"NotEqualLeavesNullOut",
     [] { return QStringList{Query::notEqual(text("customer"), text("Müller"))}; },
     {"2", "3"}},
    {"ContainsSubstringMixedCase",
     [] { return QStringList{Query::contains(text("customer"), text("üLL"))}; },
     {"1", "2"}},
    {"ContainsPlus", [] { return QStringList{Query::contains(text("modell"), text("+"))}; }, {"1", "2", "4"}},
    {"ContainsSharpS", [] { return QStringList{Query::contains(text("customer"), text("straße"))}; }, {"3"}},
    {"ContainsArrayElement", [] { return QStringList{Query::contains(text("error"), text("Akku"))}; }, {"1", "2"}},
    {"ContainsArrayNeedsWholeElement", [] { return QStringList{Query::contains(text("error"), text("Akk"))}; }, {}},
    {"ContainsArrayAnyValue",
     [] {
         // One matching element is enough: Kamera brings job 4 and Display job 1.
         return QStringList{Query::contains(text("error"), QStringList{text("Kamera"), text("Display")})};
     },
     {"1", "4"}},
    {"IsNull", [] { return QStringList{Query::isNull(text("rabatt"))}; }, {"3", "4"}},
    {"IsNotNull", [] { return QStringList{Query::isNotNull(text("customer"))}; }, {"1", "2", "3"}},
    {"BetweenIntegersInclusive", [] { return QStringList{Query::between(text("pin"), 20, 30)}; }, {"2", "3"}},
    {"BetweenCreationTimes",
     [] { return QStringList{Query::between(text("$createdAt"), localDay(-1), localDay(1))}; },
     {"1", "2", "3", "4"}},
    {"BetweenCreationTimesLater",
     [] { return QStringList{Query::between(text("$createdAt"), localDay(1), localDay(2))}; },
     {}},
    {"OrderDescWithLimitAndOffset",
     [] {
         // By descending pin the jobs are 4, 3, 2, 1; the offset skips job 4, the limit keeps 3
         // and 2, and the total still counts all four.
         return QStringList{Query::orderDesc(text("pin")), Query::limit(2), Query::offset(1)};
     },
     {"3", "2"},
     4},
    {"SeveralOrdersApplyInTurn",
     [] {
         // False sorts before true, so jobs 2 and 3 come before 1 and 4; within each pair the
         // second order puts the higher number first.
         return QStringList{Query::orderAsc(text("kva")), Query::orderDesc(text("number"))};
     },
     {"3", "2", "4", "1"}},
    {"TotalIgnoresLimit",
     [] {
         // Jobs 1 and 3 are offen, so the total is 2 although the page ends after job 1.
         return QStringList{Query::equal(text("status"), text("offen")), Query::limit(1)};
     },
     {"1"},
     2},
    {"OffsetBeyondTheEnd", [] { return QStringList{Query::offset(10)}; }, {}, 4},
    {"OrInsideAnd",
     [] {
         // The or admits job 2 by its status and job 4 by its pin; notEqual then drops job 4,
         // whose kva is true.
         return QStringList{
             Query::and_({Query::or_({Query::equal(text("status"), text("fertig")), Query::equal(text("pin"), 40)}),
                          Query::notEqual(text("kva"), true)})};
     },
     {"2"}},
    {"AndInsideOr",
     [] {
         // Job 1 passes both parts of the and. Job 4 fails on the model and comes in only because
         // its customer is null.
         return QStringList{Query::or_(
             {Query::and_({Query::equal(text("kva"), true), Query::contains(text("modell"), text("iphone"))}),
              Query::isNull(text("customer"))})};
     },
     {"1", "4"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Queries, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QueryCase> &testCase) {
                             // GoogleTest wants these names unique and made of letters, digits or
                             // underscores.
                             return std::string(testCase.param.name);
                         });

// GoogleTest keeps this as the suite Queries, apart from Cases/Queries with the table, so the
// suite setup and teardown run once for each. GetParam must not be called here, as there is no
// parameter.
TEST_F(Queries, SelectBringsOnlyTheListedKeys)
{
    const DocumentList page = await(Databases(*client).listDocuments(
        shop->databaseId, QString::fromLatin1(kJobs),
        {Query::select({text("$id"), text("number")}), Query::orderAsc(text("number"))}));
    // Without this check an empty page would skip the loop and its comparisons unnoticed.
    ASSERT_EQ(page.documents.size(), 4u);
    for (const Json &document : page.documents) {
        std::vector<std::string> keys;
        for (const auto &[key, value] : document.items())
            keys.push_back(key);
        // Sorted, so that the result does not depend on the order in which the object lists its
        // keys.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"$id", "number"}));
    }
    EXPECT_EQ(page.total, 4);
}

} // namespace
} // namespace corvalind::testing
