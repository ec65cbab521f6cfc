/*
 * Tests the shop's catalogue repositories: conditions, errors, statuses, processes, branches and
 * offers. Some tests check query building, payload reading and CSV columns without a server; the
 * others create records through a repository, read them back and compare totals, order and
 * content. Where a document needs a shape the repository would not leave behind, such as a missing
 * key or two main processes at once, it is written through appwrite::Databases into the same shop.
 * Calls are awaited one after another, but realtime messages arrive in their own time, so the
 * stream tests have to wait for them.
 */
#include "support/catalogue_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/cache.h"
#include "corvalind/backend_ids.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/common/search_terms.h"
#include "repositories/condition_repository/appwrite_condition_repository.h"
#include "repositories/device_repository/entities/device_entity.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/offer_repository/appwrite_offer_repository.h"
#include "repositories/process_repository/appwrite_process_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

namespace corvalind {
namespace {

using appwrite::Query;
using testing::await;
using testing::CatalogueTest;

Json queryObject(const QString &query) { return Query::toObject(query); }

// Keeps the order of the records, so comparing the names also checks how a page is sorted.
QStringList namesOf(const auto &records)
{
    QStringList names;
    for (const auto &record : records)
        names << record.name;
    return names;
}

// ---- search terms -------------------------------------------------------------------------------------

struct TermsCase
{
    const char *text;
    const char *expected; // the JSON of the queries the terms add to a page, as one array
};

class CatalogueTermsTest : public ::testing::TestWithParam<TermsCase>
{ };

// A whole number becomes an or of equal index and name part, another word a name part alone; two
// or more terms are wrapped in one and. "2 kratzer" gives and(or(index = 2, name contains 2), name
// contains kratzer), which is still one query, whereas blank text adds none.
TEST_P(CatalogueTermsTest, BuildsOneTermPerWordJoinedByAnd)
{
    QStringList queries;
    appendSearchTerms(queries, catalogueSearchTerms(QString::fromUtf8(GetParam().text)));
    Json actual = Json::array();
    for (const QString &query : queries)
        actual.push_back(queryObject(query));
    EXPECT_EQ(actual, Json::parse(GetParam().expected)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CatalogueTermsTest,
    ::testing::Values(TermsCase{"", "[]"}, TermsCase{"   ", "[]"},
                      TermsCase{"kratzer", R"([{"method":"contains","attribute":"name","values":["kratzer"]}])"},
                      TermsCase{" 12 ",
                                R"([{"method":"or","values":[{"method":"equal","attribute":"index","values":[12]},)"
                                R"({"method":"contains","attribute":"name","values":["12"]}]}])"},
                      TermsCase{"2 kratzer",
                                R"([{"method":"and","values":[{"method":"or","values":[)"
                                R"({"method":"equal","attribute":"index","values":[2]},)"
                                R"({"method":"contains","attribute":"name","values":["2"]}]},)"
                                R"({"method":"contains","attribute":"name","values":["kratzer"]}]}])"},
                      // A double blank leaves an empty piece, which filters nothing.
                      TermsCase{"2  kratzer",
                                R"([{"method":"and","values":[{"method":"or","values":[)"
                                R"({"method":"equal","attribute":"index","values":[2]},)"
                                R"({"method":"contains","attribute":"name","values":["2"]}]},)"
                                R"({"method":"contains","attribute":"name","values":["kratzer"]}]}])"},
                      TermsCase{"glas  ", R"([{"method":"contains","attribute":"name","values":["glas"]}])"}));

// A word is looked for in four text fields; a whole number also gets a comparison with the branch
// number, placed first among the alternatives.
TEST(SearchTerms, BranchWordsCompareTheNumberOnlyForWholeNumbers)
{
    const QStringList word = branchSearchTerms(QStringLiteral("Mitte"));
    ASSERT_EQ(word.size(), 1);
    // The quotes belong to the text being counted: they make it match the attribute number itself
    // and not a longer name that ends in it.
    EXPECT_EQ(word.first().count(QStringLiteral("\"number\"")), 0);
    EXPECT_EQ(word.first().count(QStringLiteral("\"contains\"")), 4);
    const QStringList number = branchSearchTerms(QStringLiteral("12"));
    ASSERT_EQ(number.size(), 1);
    EXPECT_EQ(queryObject(number.first())["values"][0],
              Json::parse(R"({"method":"equal","attribute":"number","values":[12]})"));
}

// An empty list adds no condition, one index stands bare, and several are joined by and, because a
// status must differ from all of them to stay in the result.
TEST(SearchTerms, ExcludedStatusIndexes)
{
    EXPECT_TRUE(excludedIndexConditions({}).isEmpty());
    const QStringList one = excludedIndexConditions({2});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(queryObject(one.first()), Json::parse(R"({"method":"notEqual","attribute":"index","values":[2]})"));
    const QStringList two = excludedIndexConditions({2, 5});
    ASSERT_EQ(two.size(), 1);
    EXPECT_EQ(queryObject(two.first()),
              Json::parse(R"({"method":"and","values":[{"method":"notEqual","attribute":"index","values":[2]},)"
                          R"({"method":"notEqual","attribute":"index","values":[5]}]})"));
}

// ---- catalogue pages against the server ---------------------------------------------------------------

using ConditionRepositoryTest = CatalogueTest;

// Creates the records one after another and returns them in the order given, not by index. In the
// CSV test stored[1] is therefore the condition with index 1.
QList<Condition> addConditions(AppwriteConditionRepository &repository,
                               std::initializer_list<std::pair<int, const char *>> entries)
{
    QList<Condition> stored;
    for (const auto &[index, name] : entries)
        stored << await(repository.createCondition({.index = index, .name = QString::fromUtf8(name)}));
    return stored;
}

TEST_F(ConditionRepositoryTest, BlankSearchIsThePlainList)
{
    AppwriteConditionRepository repository(scope());
    // The indexes are given out of order, so the expected names show sorting by index and not by
    // creation.
    addConditions(repository, {{3, "Wasserschaden"}, {1, "Kratzer Display"}, {2, "Kratzer Gehäuse"}});
    const auto plain = await(repository.listConditions(0));
    EXPECT_EQ(plain.first, 3);
    EXPECT_EQ(namesOf(plain.second),
              (QStringList{QStringLiteral("Kratzer Display"), QStringLiteral("Kratzer Gehäuse"),
                           QStringLiteral("Wasserschaden")}));
    for (const char *blank : {"", "   ", "  "})
        EXPECT_EQ(await(repository.queryConditions(QString::fromUtf8(blank))), plain) << blank;
}

TEST_F(ConditionRepositoryTest, NumberAndWordSearchNeedsBoth)
{
    AppwriteConditionRepository repository(scope());
    addConditions(
        repository,
        {{1, "Kratzer Display"}, {2, "Kratzer Gehäuse"}, {2, "Wasserschaden"}, {3, "2 Kratzer"}, {4, "Bruch"}});
    // Two of five match. "Kratzer Gehäuse" has index 2 and the word; "2 Kratzer" has index 3 but
    // carries the 2 in its name. "Kratzer Display" lacks the 2 and "Wasserschaden" the word. Upper
    // and lower case make no difference.
    const auto page = await(repository.queryConditions(QStringLiteral("2 kratzer")));
    EXPECT_EQ(page.first, 2);
    EXPECT_EQ(namesOf(page.second), (QStringList{QStringLiteral("Kratzer Gehäuse"), QStringLiteral("2 Kratzer")}));
}

TEST_F(ConditionRepositoryTest, IdsAndTimesComeFromTheServer)
{
    AppwriteConditionRepository repository(scope());
    const Condition stored = await(
        repository.createCondition({.index = 1, .name = QStringLiteral("Neu"), .id = QStringLiteral("mein-id")}));
    // An id set by the caller is ignored, so later calls have to use the returned record and not
    // the one passed in.
    EXPECT_NE(stored.id, QStringLiteral("mein-id"));
    EXPECT_FALSE(stored.id.isEmpty());
    EXPECT_TRUE(stored.createdAt.isValid());
    EXPECT_EQ(await(repository.getConditionById(stored.id)), stored);

    Condition changed = stored;
    changed.name = QStringLiteral("Gebraucht");
    const Condition updated = await(repository.updateCondition(changed));
    EXPECT_EQ(updated.name, QStringLiteral("Gebraucht"));
    EXPECT_EQ(updated.id, stored.id);

    await(repository.deleteCondition(updated));
    EXPECT_EQ(await(repository.listConditions(0)).first, 0);
}

TEST_F(ConditionRepositoryTest, CsvRowsOfTheWholeCollection)
{
    AppwriteConditionRepository repository(scope());
    const auto stored = addConditions(repository, {{2, "Gebraucht"}, {1, "Neu"}});
    // Three rows for two records, as the header comes first. The rest is sorted by index, so the
    // condition created last is in row 1.
    const CsvRows rows = await(repository.generateCsvRows());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(
        rows[0],
        (CsvRow{QStringLiteral("zustand-Index"), QStringLiteral("zustand-Bezeichnung"), QStringLiteral("zustand-ID")}));
    EXPECT_EQ(rows[1], (CsvRow{qint64(1), QStringLiteral("Neu"), stored[1].id}));
    EXPECT_EQ(rows[2], (CsvRow{qint64(2), QStringLiteral("Gebraucht"), stored[0].id}));
}

// ---- whole collection ---------------------------------------------------------------------------------

struct WholeCase
{
    int records;
    int requests;
};

class WholeCollectionTest
    : public CatalogueTest
    , public ::testing::WithParamInterface<WholeCase>
{ };

// A page holds up to 100 records, and a page with fewer ends the read. 99 records therefore need
// one request; 100 fill the page and need a second, empty one to find the end; 101 get their last
// record from the second; an empty collection still costs one request.
TEST_P(WholeCollectionTest, RequestsUntilAPageIsShort)
{
    const WholeCase c = GetParam();
    AppwriteErrorRepository repository(scope());
    // Created from the highest index down, so the ascending result must come from the order passed
    // to the read.
    for (int i = c.records; i > 0; --i)
        await(repository.createError({.index = i, .name = QStringLiteral("Fehler %1").arg(i)}));

    int requests = 0;
    appwrite::Databases databases(client());
    const appwrite::PageRequest pages = databases.pagesOf(shop().databaseId, QLatin1String(ErrorRecords::collectionId));
    // The lambda passes the queries on to the real page request and counts how often the reader
    // calls it.
    const QList<Error> all = await(collectWholeCollection<Error>(
        [&](QStringList queries) {
            ++requests;
            return pages(std::move(queries));
        },
        ErrorRecords::order(), &ErrorRecords::fromJson));
    EXPECT_EQ(requests, c.requests);
    ASSERT_EQ(all.size(), c.records);
    // The indexes must run from 1 without a gap, which also shows that no record was lost or read
    // twice where two pages meet.
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].index, i + 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeCollectionTest,
                         ::testing::Values(WholeCase{100, 2}, WholeCase{99, 1}, WholeCase{0, 1}, WholeCase{101, 2}));

TEST(WholeCollection, AShortPageEndsTheReadWhateverTheTotalSays)
{
    // The total says 5, but the page holds 3 (deleted meanwhile): the read must end there.
    int requests = 0;
    const appwrite::DocumentList shortPage{5, {Json{{"$id", "a"}}, Json{{"$id", "b"}}, Json{{"$id", "c"}}}};
    // The converter turns ids into numbers to make the order visible: "b" gives 'b' - 'a' + 1 = 2.
    const QList<int> all = testing::await(collectWholeCollection<int>(
        [&](QStringList) -> QCoro::Task<appwrite::DocumentList> {
            ++requests;
            co_return shortPage;
        },
        {}, [](const Json &document) { return int(jsonString(document, "$id").at(0).unicode()) - 'a' + 1; }));
    EXPECT_EQ(all, (QList<int>{1, 2, 3}));
    EXPECT_EQ(requests, 1);
}

// ---- realtime -----------------------------------------------------------------------------------------

TEST(RealtimePayload, UnreadableDocumentsGiveNoRecord)
{
    // Complete, so that each failure below has a single cause: first one missing key at a time,
    // then a text where the index needs a number.
    const Json complete = Json::parse(
        R"({"index":1,"name":"Neu","$id":"c1",)"
        R"("$createdAt":"2024-01-02T03:04:05.000+00:00","$updatedAt":"2024-01-02T03:04:05.000+00:00"})");
    ASSERT_TRUE(recordFromPayload<ConditionRecords>(complete).has_value());
    for (const char *key : {"index", "name", "$id", "$updatedAt"}) {
        Json missing = complete;
        missing.erase(key);
        EXPECT_FALSE(recordFromPayload<ConditionRecords>(missing).has_value()) << key;
    }
    Json wrongType = complete;
    wrongType["index"] = "eins";
    EXPECT_FALSE(recordFromPayload<ConditionRecords>(wrongType).has_value());
}

using StreamTest = CatalogueTest;

TEST_F(StreamTest, EveryChangeSignalsAReloadEvenWhenUnreadable)
{
    AppwriteConditionRepository repository(scope());
    ConditionStream *stream = repository.condition();
    QSignalSpy changes(stream, &RecordStreamBase::changed);

    // The subscription is up once a change of ours comes through.
    int probes = 0;
    // Each round without a message writes another condition, up to 20, since a change made before
    // the subscription is up may go unreported. The wait ends after 10 seconds at the latest.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            if (!changes.isEmpty())
                return true;
            if (probes < 20)
                await(repository.createCondition({.index = 100 + probes++, .name = QStringLiteral("Probe")}));
            return false;
        },
        10000));
    // Messages come in order: once this one is seen, no probe's message is still on its way.
    await(repository.createCondition({.index = 1, .name = QStringLiteral("Gültig")}));
    ASSERT_TRUE(
        testing::waitUntil([&] { return stream->latest() && stream->latest()->name == QStringLiteral("Gültig"); }));
    // Cleared after the wait and before the next write, so the next signal belongs to the nameless
    // document.
    changes.clear();

    // A document without a name (another device's older version, say) still means: reload.
    Json nameless = Json::object();
    nameless["index"] = 7;
    appwrite::Databases databases(client());
    await(databases.createDocument(shop().databaseId, QString::fromLatin1(ConditionRecords::collectionId),
                                   QStringLiteral("unique()"), nameless));
    ASSERT_TRUE(testing::waitUntil([&] { return !changes.isEmpty(); }));
    // The signal comes although nothing could be read, and the previous record is dropped, so a
    // listener cannot take "Gültig" for the latest change.
    EXPECT_FALSE(stream->latest().has_value());
}

TEST_F(StreamTest, ReadingTheStreamAgainClosesTheKeptSubscription)
{
    AppwriteStatusRepository repository(scope());
    // QPointer turns null when the object is deleted. The second call to status() may delete the
    // first stream or merely close it, and the check below accepts both.
    QPointer<StatusStream> first = repository.status();
    EXPECT_EQ(first->channels(),
              QStringList{QStringLiteral("databases.%1.collections.%2.documents")
                              .arg(shop().databaseId, QLatin1String(backend_ids::collection::kStatuses))});
    StatusStream *second = repository.status();
    EXPECT_TRUE(!first || first->isClosed());
    EXPECT_FALSE(second->isClosed());
    // One channel and not two: the first subscription was given up and not left running beside the
    // second.
    EXPECT_EQ(client().realtime().channels().size(), 1);
    repository.cancelSubscription();
    EXPECT_TRUE(client().realtime().channels().isEmpty());
}

// ---- statuses -----------------------------------------------------------------------------------------

using StatusRepositoryTest = CatalogueTest;

TEST_F(StatusRepositoryTest, MissingKeysReadAsTheDefaults)
{
    // Nothing but name and index is written, so the values checked below are defaults, among them
    // a repeat time of 3 and both availability flags set.
    Json bare = Json::object();
    bare["name"] = "Angenommen";
    bare["index"] = 0;
    appwrite::Databases databases(client());
    const Json stored = await(databases.createDocument(
        shop().databaseId, QString::fromLatin1(StatusRecords::collectionId), QStringLiteral("unique()"), bare));
    AppwriteStatusRepository repository(scope());
    const Status status = await(repository.getStatusById(QString::fromStdString(stored["$id"].get<std::string>())));
    EXPECT_EQ(status.type, StatusType::defaultStatus);
    EXPECT_EQ(status.repeatTime, 3);
    EXPECT_TRUE(status.external);
    EXPECT_TRUE(status.internal);
    EXPECT_EQ(status.emailText, QString());
    EXPECT_FALSE(status.notification);
    EXPECT_FALSE(status.clearStorage);
    EXPECT_FALSE(status.color.has_value());

    // A colour that is not set is exported as eight zeros and the flags as ja or nein; the cells
    // have to follow the order of the header.
    const CsvRows rows = Status::toCsvRows({status});
    EXPECT_EQ(rows[0],
              (CsvRow{QStringLiteral("status-Index"), QStringLiteral("status-Bezeichnung"),
                      QStringLiteral("status-wiedervorlage"), QStringLiteral("status-typ"),
                      QStringLiteral("status-intern"), QStringLiteral("status-extern"), QStringLiteral("status-email"),
                      QStringLiteral("status-farbe"), QStringLiteral("status-benachrichtigung"),
                      QStringLiteral("status-lagerfachLeeren"), QStringLiteral("status-ID")}));
    EXPECT_EQ(
        rows[1],
        (CsvRow{qint64(0), QStringLiteral("Angenommen"), qint64(3), 0, QStringLiteral("ja"), QStringLiteral("ja"),
                QString(), QStringLiteral("00000000"), QStringLiteral("nein"), QStringLiteral("nein"), status.id}));
}

TEST_F(StatusRepositoryTest, FirstLastCostEstimateAndExcludedIndexes)
{
    // A new shop starts with the statuses of core/utils/starting_statuses.h, indexes 0 to 8: "Angenommen" first,
    // "Abgeholt" last.
    AppwriteStatusRepository repository(scope());
    // First and last go by index. That is why the status created below with index 9 becomes the
    // last one in place of "Abgeholt" with 8.
    EXPECT_EQ(await(repository.getFirstStatus()).name, QStringLiteral("Angenommen"));
    EXPECT_EQ(await(repository.getLastStatus()).name, QStringLiteral("Abgeholt"));
    EXPECT_EQ(await(repository.getKVAStauts()).name, QStringLiteral("KVA angefordert"));

    Status shipped{.name = QStringLiteral("Versendet"), .index = 9, .type = StatusType::deviceSend};
    shipped.color = QColor(0x12, 0x34, 0x56);
    const Status stored = await(repository.createStatus(shipped));
    EXPECT_EQ(stored.color, shipped.color);
    EXPECT_EQ(await(repository.getLastStatus()), stored);

    const auto indexesOf = [](const AppwriteStatusRepository::Page &page) {
        QList<qint64> indexes;
        for (const Status &status : page.second)
            indexes << status.index;
        return indexes;
    };
    // Ten statuses with indexes 0 to 9 are present now, so the missing numbers are exactly the
    // excluded ones. The search for "an" would also find "Angenommen" at 0, which its exclusion
    // removes.
    EXPECT_EQ(indexesOf(await(repository.queryStatus(QString(), {2}))), (QList<qint64>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(indexesOf(await(repository.queryStatus(QString(), {2, 4}))), (QList<qint64>{0, 1, 3, 5, 6, 7, 8, 9}));
    EXPECT_EQ(indexesOf(await(repository.queryStatus(QStringLiteral("2")))), (QList<qint64>{2}));
    EXPECT_EQ(indexesOf(await(repository.queryStatus(QStringLiteral("an"), {0}))), (QList<qint64>{1, 2, 6}));

    const QList<Status> all = await(repository.listAllStatus());
    ASSERT_EQ(all.size(), 10);
    // Row 0 is the header, so row 10 is the tenth status, the one with index 9. Column 7 is its
    // colour as alpha, red, green and blue; the opaque alpha gives the leading ff.
    EXPECT_EQ(Status::toCsvRows(all)[10][7], QStringLiteral("ff123456"));
}

// ---- faults -------------------------------------------------------------------------------------------

using ErrorRepositoryTest = CatalogueTest;

ErrorPrice priceOf(const QString &errorId, bool enabled)
{
    ErrorPrice price;
    price.error = errorId;
    price.repairPrice = 49.0;
    price.enabled = enabled;
    return price;
}

TEST_F(ErrorRepositoryTest, EmbeddedFormIsTheExactTextJobsSearchFor)
{
    // Compares text and not parsed JSON: the key order, the lack of blanks and the unescaped
    // letters are part of the format and cannot be changed freely. The shop id comes from the
    // second argument, not from the error.
    EXPECT_EQ(ErrorEntity::embeddedText({.index = 3, .name = QStringLiteral("Display"), .id = QStringLiteral("e1")},
                                        QStringLiteral("s1")),
              QStringLiteral(R"({"index":3,"name":"Display","storeID":"s1","$id":"e1"})"));
    EXPECT_EQ(
        ErrorEntity::embeddedText({.index = 4, .name = QStringLiteral("Gehäuse „neu“"), .id = QStringLiteral("e2")},
                                  QStringLiteral("s1")),
        QStringLiteral(R"({"index":4,"name":"Gehäuse „neu“","storeID":"s1","$id":"e2"})"));
}

TEST_F(ErrorRepositoryTest, CountsSearchesAndReadsById)
{
    AppwriteErrorRepository repository(scope());
    const Error display = await(repository.createError({.index = 1, .name = QStringLiteral("Display")}));
    // The repository puts a newly created error into the shared cache, where it can be fetched by
    // this key.
    EXPECT_EQ(Cache::instance().get<Error>(cache_keys::createdError), display);
    const Error akku = await(repository.createError({.index = 2, .name = QStringLiteral("Akku"), .timesUsed = 4}));
    const Error kamera = await(repository.createError({.index = 3, .name = QStringLiteral("Kamera")}));

    await(repository.incrementErrorCount(display.id, -1)); // 0 stays 0: nothing written
    // An unchanged time of last update is the evidence that no write took place.
    EXPECT_EQ(await(repository.getErrorById(display.id)).updatedAt, display.updatedAt);
    // Without a second argument the count goes up by one; Akku with 4 stays ahead of Display with
    // 1.
    await(repository.incrementErrorCount(display.id));
    EXPECT_EQ(await(repository.getErrorById(display.id)).timesUsed, 1);
    EXPECT_EQ(await(repository.getMostUsedError()), akku);

    // The result follows the order of the ids asked for, not the index, and an unknown id is left
    // out without an error.
    EXPECT_EQ(namesOf(await(repository.listErrorsById({kamera.id, QStringLiteral("gibt-es-nicht"), display.id}))),
              (QStringList{QStringLiteral("Kamera"), QStringLiteral("Display")}));

    // A price that is not enabled hides its error, as with Akku, while an error without a price,
    // Display, stays visible. The total is still 3, so it counts the records before this filter.
    const QList<ErrorPrice> prices = {priceOf(akku.id, false), priceOf(kamera.id, true)};
    const auto filtered = await(repository.queryErrors(QString(), prices));
    EXPECT_EQ(filtered.first, 3);
    EXPECT_EQ(namesOf(filtered.second), (QStringList{QStringLiteral("Display"), QStringLiteral("Kamera")}));

    const CsvRows rows = await(repository.generateCsvRows());
    EXPECT_EQ(rows[0],
              (CsvRow{QStringLiteral("fehler-Index"), QStringLiteral("fehler-Bezeichnung"),
                      QStringLiteral("fehler-Anzahl-Reparaturen"), QStringLiteral("fehler-ID")}));
    EXPECT_EQ(rows[2], (CsvRow{qint64(2), QStringLiteral("Akku"), qint64(4), akku.id}));
}

// Neither an empty catalogue nor an error without a stored count gives a most used error.
TEST_F(ErrorRepositoryTest, MostUsedNeedsACount)
{
    AppwriteErrorRepository repository(scope());
    EXPECT_EQ(await(repository.getMostUsedError()), std::nullopt);
    Json uncounted = Json::object();
    uncounted["index"] = 1;
    uncounted["name"] = "Display";
    appwrite::Databases databases(client());
    await(databases.createDocument(shop().databaseId, QString::fromLatin1(ErrorRecords::collectionId),
                                   QStringLiteral("unique()"), uncounted));
    EXPECT_EQ(await(repository.getMostUsedError()), std::nullopt);
}

TEST_F(ErrorRepositoryTest, KioskLoadsTheCatalogueThroughTheBackOffice)
{
    AppwriteErrorRepository repository(scope());
    const Error display = await(repository.createError({.index = 2, .name = QStringLiteral("Display")}));
    const Error akku = await(repository.createError({.index = 1, .name = QStringLiteral("Akku")}));
    appwrite::Databases databases(client());
    Device phone;
    phone.group = QStringLiteral("Smartphone");
    phone.manufacturer = QStringLiteral("Hersteller");
    phone.modell = QStringLiteral("Modell 12");
    phone.errorPrices = QList<ErrorPrice>{priceOf(display.id, true)};
    // Taken from the server's answer and not from phone, so that the comparisons below include the
    // id the server gave.
    const Device stored = DeviceEntity::fromJson(
        await(databases.createDocument(shop().databaseId, QString::fromLatin1(backend_ids::collection::kDevices),
                                       QStringLiteral("unique()"), DeviceEntity::toJson(phone, shop().storeId))));

    // The flag asks for the errors and the id for the device; what is not asked for comes back as
    // nullopt and not as an empty value. The errors are sorted by index, so Akku with 1 comes
    // first although it was created second.
    const KioskCatalogue catalogue = await(repository.listAllErrors(stored.id, true));
    ASSERT_TRUE(catalogue.first.has_value());
    EXPECT_EQ(*catalogue.first, (QList<Error>{akku, display}));
    EXPECT_EQ(catalogue.second, stored);

    const KioskCatalogue withoutDevice = await(repository.listAllErrors(std::nullopt, true));
    EXPECT_EQ(withoutDevice.first->size(), 2);
    EXPECT_EQ(withoutDevice.second, std::nullopt);

    const KioskCatalogue deviceOnly = await(repository.listAllErrors(stored.id, false));
    EXPECT_EQ(deviceOnly.first, std::nullopt);
    EXPECT_EQ(deviceOnly.second, stored);

    // Another shop's id is refused with the function's text.
    scope()->setStore(shop().databaseId, QStringLiteral("fremder-laden"));
    // The repository was built before the shop id changed and still uses the new one, so it reads
    // the scope when called. The step comes last because the scope stays changed for the rest of
    // the test.
    EXPECT_THROW(await(repository.listAllErrors(stored.id, false)), std::runtime_error);
}

// ---- import columns -----------------------------------------------------------------------------------

TEST(CsvImportColumns, FollowTheExportOrder)
{
    struct Family
    {
        const char *name;
        QList<CsvImportAttribute> fields;
        const char *keys; // comma-separated, in column order
    };
    // The keys stand in column order, with the document id at the end of each list.
    const QList<Family> families = {
        {"Fehler", Error::csvFields(), "index,name,timesUsed,$id"},
        {"Status", Status::csvFields(),
         "index,name,repeatTime,type,internal,external,emailText,color,notification,clear_storage,$id"},
        {"Zustand", Condition::csvFields(), "index,name,$id"},
        {"Abwicklung", Process::csvFields(), "index,name,main,$id"},
    };
    for (const Family &family : families) {
        QStringList keys;
        for (int i = 0; i < family.fields.size(); ++i) {
            keys << family.fields[i].key;
            // A field's position must equal the column it reads, so a field inserted in the middle
            // requires renumbering the ones after it.
            EXPECT_EQ(family.fields[i].dataColumn, i) << family.name;
        }
        EXPECT_EQ(keys.join(QLatin1Char(',')), QString::fromLatin1(family.keys)) << family.name;
        EXPECT_EQ(family.fields.last().label, QStringLiteral("ID")) << family.name;
        EXPECT_FALSE(family.fields.last().required) << family.name;
    }
    // The indexes follow the key lists above: 2 is main for processes, 7 is color and 4 is
    // internal for statuses.
    EXPECT_EQ(Process::csvFields()[2].secondaryAttribute, CsvSecondaryImportAttribute::singular);
    EXPECT_EQ(Status::csvFields()[7].type, CsvImportAttributeType::hexColor);
    EXPECT_EQ(Status::csvFields()[4].label, QStringLiteral("Intern Verfügbar"));
}

// ---- processes ----------------------------------------------------------------------------------------

using ProcessRepositoryTest = CatalogueTest;

TEST_F(ProcessRepositoryTest, OneMainProcessAtATime)
{
    AppwriteProcessRepository repository(scope());
    const Process versand = await(
        repository.createProcess({.index = 2, .name = QStringLiteral("Versand"), .main = true}));
    const Process abholung = await(repository.createProcess({.index = 1, .name = QStringLiteral("Abholung")}));
    EXPECT_EQ(await(repository.getMainProcess()).id, versand.id);

    Process nowMain = abholung;
    nowMain.main = true;
    // Marking Abholung as main has to take the mark from Versand, although the caller passes in no
    // more than the one process.
    await(repository.updateProcess(nowMain));
    const QList<Process> mains = await(repository.getMainProcesses());
    ASSERT_EQ(mains.size(), 1);
    EXPECT_EQ(mains.first().id, abholung.id);

    // Saving the main process again touches no other document.
    const Process before = await(repository.getProcessById(versand.id));
    await(repository.updateProcess(mains.first()));
    EXPECT_EQ(await(repository.getProcessById(versand.id)).updatedAt, before.updatedAt);

    // Without any main process the lowest index stands in.
    Process unmarked = mains.first();
    unmarked.main = false;
    await(repository.updateProcess(unmarked));
    // No process is marked now, so Abholung with index 1 is chosen over Versand with 2.
    EXPECT_EQ(await(repository.getMainProcess()).name, QStringLiteral("Abholung"));

    const CsvRows rows = await(repository.generateCsvRows());
    EXPECT_EQ(rows[0],
              (CsvRow{QStringLiteral("abwicklung-Index"), QStringLiteral("abwicklung-Bezeichnung"),
                      QStringLiteral("abwicklung-Standard"), QStringLiteral("abwicklung-ID")}));
    // The nein shows that Versand lost its mark in the stored document too.
    EXPECT_EQ(rows[2], (CsvRow{qint64(2), QStringLiteral("Versand"), QStringLiteral("nein"), versand.id}));
}

TEST_F(ProcessRepositoryTest, CreatingAMainProcessUnmarksEveryOther)
{
    AppwriteProcessRepository repository(scope());
    // Two main processes, as two devices saving at once can leave them.
    appwrite::Databases databases(client());
    for (int index : {1, 2}) {
        // Written directly because createProcess would unmark the first twin while saving the
        // second.
        Json twin = ProcessEntity::toJson({.index = index, .name = QStringLiteral("Doppelt"), .main = true},
                                          shop().storeId);
        await(databases.createDocument(shop().databaseId, QString::fromLatin1(ProcessRecords::collectionId),
                                       QStringLiteral("unique()"), twin));
    }
    const Process fresh = await(repository.createProcess({.index = 3, .name = QStringLiteral("Neu"), .main = true}));
    const QList<Process> mains = await(repository.getMainProcesses());
    // Both twins must lose the mark, not just the first one found.
    ASSERT_EQ(mains.size(), 1);
    EXPECT_EQ(mains.first().id, fresh.id);
}

// ---- branches -----------------------------------------------------------------------------------------

using BranchRepositoryTest = CatalogueTest;

// The street, e-mail and telephone number are the same for each branch built here, so a search can
// tell the branches apart by number, name, postcode and city alone.
Branch branchOf(int number, const char *name, const char *plz, const char *city)
{
    return {.number = number,
            .name = QString::fromUtf8(name),
            .street = QStringLiteral("Hauptstraße 1"),
            .plz = QString::fromUtf8(plz),
            .city = QString::fromUtf8(city),
            .email = QStringLiteral("filiale@example.de"),
            .telephoneNumber = QStringLiteral("030 1234")};
}

TEST_F(BranchRepositoryTest, SearchByNumberOrAddress)
{
    AppwriteBranchRepository repository(scope());
    await(repository.createBranch(branchOf(1, "Mitte", "10115", "Berlin")));
    await(repository.createBranch(branchOf(12, "Nord", "20095", "Hamburg")));
    await(repository.createBranch(branchOf(2, "Süd", "81241", "München")));

    struct Case
    {
        const char *text;
        QStringList names;
    };
    // Results are sorted by branch number. All three telephone numbers contain 12, yet "12" does
    // not find Mitte, so that field is not searched. In "ber 101" both words must match but may do
    // so in different fields: Berlin and 10115.
    const QList<Case> cases = {
        {"12", {QStringLiteral("Süd"), QStringLiteral("Nord")}}, // number 12, postcode 81241
        {"2", {QStringLiteral("Süd"), QStringLiteral("Nord")}}, // number 2, postcodes 20095 and 81241
        {"hamburg", {QStringLiteral("Nord")}},
        {"ber 101", {QStringLiteral("Mitte")}},
        {"", {QStringLiteral("Mitte"), QStringLiteral("Süd"), QStringLiteral("Nord")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namesOf(await(repository.queryBranchs(QString::fromUtf8(c.text))).second), c.names) << c.text;
}

TEST_F(BranchRepositoryTest, LetterPaperFilesAndWorkers)
{
    AppwriteBranchRepository repository(scope());
    Branch mitte = branchOf(1, "Mitte", "10115", "Berlin");
    mitte.connectedWorkers = QStringList{QStringLiteral("u1"), QStringLiteral("u2")};
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n% Briefpapier\n");
    const Branch stored = await(repository.createBranch(mitte, pdf));
    ASSERT_TRUE(stored.hasLetterPaper());
    // The branch holds an id for its letter paper; the bytes are fetched separately by that id.
    EXPECT_EQ(await(repository.getLetterPaper(*stored.branchLetter)), pdf);
    // A user is found beyond the first place in the list of workers, as u2 shows. An unknown user
    // gives nullopt instead of an error.
    EXPECT_EQ(await(repository.getBranchByUserId(QStringLiteral("u2"))), stored);
    EXPECT_EQ(await(repository.getBranchByUserId(QStringLiteral("u9"))), std::nullopt);

    // Neither bytes nor removal: the file and its id stay.
    const Branch same = await(repository.updateBranch(stored));
    EXPECT_EQ(same.branchLetter, stored.branchLetter);

    // No bytes and the flag set mean removal. The branch loses the id and the file goes with it,
    // which the failing load by the old id shows.
    const Branch removed = await(repository.updateBranch(same, std::nullopt, true));
    EXPECT_EQ(removed.branchLetter, std::nullopt);
    EXPECT_ANY_THROW(await(repository.getLetterPaper(*stored.branchLetter)));
}

// ---- offers -------------------------------------------------------------------------------------------

using OfferRepositoryTest = CatalogueTest;

// The second colour is half transparent, so a test can see whether the alpha value survives
// storing.
Offer offerOf(const char *name, bool available)
{
    return {.offerName = QString::fromUtf8(name),
            .line1 = QStringLiteral("Display-Tausch"),
            .line2 = QStringLiteral("ab 49 €"),
            .line3 = QString(),
            .color1 = QColor(0xff, 0x00, 0x00),
            .color2 = QColor(0x00, 0x00, 0x00, 0x80),
            .textColor = QColor(Qt::white),
            .available = available};
}

TEST_F(OfferRepositoryTest, OffersWithAndWithoutPictures)
{
    AppwriteOfferRepository repository(scope());
    const Offer plain = await(repository.createOffer(offerOf("Winter", true)));
    // An offer without a picture holds "n" as its image id, so a check for an empty id would not
    // recognise it.
    EXPECT_EQ(plain.offerImageID, QStringLiteral("n"));
    EXPECT_EQ(plain.color2, QColor(0x00, 0x00, 0x00, 0x80));

    const QByteArray png = QByteArrayLiteral("\x89PNG\r\n\x1a\n-bild-");
    const Offer pictured = await(repository.createOffer(offerOf("Sommer", false), png));
    ASSERT_TRUE(pictured.hasPicture());

    EXPECT_EQ(await(repository.listOffers()).first, 2);
    // The second argument limits the list to available offers, and the total is limited with it: 1
    // instead of 2.
    const auto shown = await(repository.listOffers(0, true));
    EXPECT_EQ(shown.first, 1);
    EXPECT_EQ(shown.second, QList<Offer>{plain});

    // The map has an entry for the pictured offer alone and is keyed by image id, not by offer.
    const OfferImages images = await(repository.loadOfferImages({plain, pictured}));
    EXPECT_EQ(images, (OfferImages{{pictured.offerImageID, png}}));
    // Pictures already at hand are not fetched again, even when they are gone from the bucket.
    const OfferImages kept = {{pictured.offerImageID, QByteArrayLiteral("zwischengespeichert")}};

    // Removing the picture of an offer without one only writes the document.
    Offer renamed = plain;
    renamed.line3 = QStringLiteral("nur heute");
    EXPECT_EQ(await(repository.updateOffer(renamed, true)), renamed);

    // Removes the file as well as the reference. The variable pictured still holds the old id,
    // which the next two calls use to ask for a picture that is gone.
    const Offer withoutPicture = await(repository.updateOffer(pictured, true));
    EXPECT_EQ(withoutPicture.offerImageID, QStringLiteral("n"));
    // The bytes in kept differ from the uploaded ones, so getting them back proves that the entry
    // passed in was used.
    EXPECT_EQ(await(repository.loadOfferImages({pictured}, kept)), kept);
    EXPECT_TRUE(await(repository.loadOfferImages({pictured})).isEmpty()); // logged, not thrown

    await(repository.deleteOffer(withoutPicture));
    EXPECT_EQ(await(repository.listOffers()).first, 1);
}

} // namespace
} // namespace corvalind
