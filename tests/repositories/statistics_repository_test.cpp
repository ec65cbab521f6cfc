/*
 * Checks the shop's statistics against a running test server: one document per year with
 * twelve-month lists, plus counters kept on the store document. The tests change or recalculate
 * figures through AppwriteStatisticsRepository, then read them back through the repository or as
 * raw JSON, so that what is stored and what is loaded can be told apart. StatisticsTest supplies
 * the raw reads and the old-style documents, and the other fixtures build on it. The last part
 * runs two signed-in clients at once to show that no count is lost and no number is handed out
 * twice.
 */
#include "store_fixture.h"

#include "appwrite/databases.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/error_repository/entities/error_entity.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/number_counters.h"
#include "repositories/store_repository/store_ids.h"
#include "support/qt_printers.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <set>

namespace corvalind {
namespace {

using testing::await;
using testing::StoreTest;
using testing::waitUntil;

// The zone for the pinned clock, so that the turn of the year is tested at local midnight and not
// at midnight UTC.
const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

QString statisticsCollection() { return QString::fromLatin1(AppwriteStatisticsRepository::kCollectionId); }

// The base of every fixture here. Its helpers go straight to the server, past the repository,
// because a loaded StatisticDocument has its lists filled up and would hide what is really stored.
class StatisticsTest : public StoreTest
{
protected:
    Json statisticsDocument(const QString &id)
    {
        return await(appwrite::Databases(client()).getDocument(shop().databaseId, statisticsCollection(), id));
    }
    // A year's document made the way older installations did, with a server-made id.
    QString legacyDocument(const Json &data)
    {
        // The server picks the id, so it differs from statisticsDocumentId(year). A test using
        // this helper thus needs the repository to find the document by its year field.
        const Json made = await(appwrite::Databases(client()).createDocument(shop().databaseId, statisticsCollection(),
                                                                             QStringLiteral("unique()"), data));
        return jsonString(made, "$id");
    }
    // None while the store document has no value under the key.
    std::optional<qint64> storeCounter(const char *key)
    {
        // These counters live on the store's own document in the main database, while the yearly
        // figures live in the shop's database. A test of customerCount or supplierCount must look
        // here.
        const Json store = await(appwrite::Databases(client()).getDocument(
            store_ids::mainDatabase(), store_ids::storesCollection(), shop().storeId));
        // A missing key and a stored null both count as no value. The check has to come first,
        // because get<qint64>() on a null would throw.
        if (!store.contains(key) || store[key].is_null())
            return std::nullopt;
        return store[key].get<qint64>();
    }
    static QDateTime at(int year, int month, int day, int hour, int minute)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), kBerlin);
    }
    // Next year, so the sessions made now stay valid at the pinned time.
    static int nextYear() { return Clock::today().year() + 1; }
};

// Two changes fifteen minutes apart, at 23:50 on 31 December and 00:05 on 1 January, must land in
// two documents. One repository serves both, so it must not hold on to the year it saw first.
TEST_F(StatisticsTest, TheFirstChangeOfANewYearMakesThatYearsDocument)
{
    const int year = nextYear();
    AppwriteStatisticsRepository statistics(scope());
    {
        // The inner block ends this pinned time before the next one is set, so the two clocks
        // never overlap.
        ScopedClock clock(at(year - 1, 12, 31, 23, 50), kBerlin);
        await(statistics.incrementStatisticsValue(StatisticsCategory::newJobs));
    }
    ScopedClock clock(at(year, 1, 1, 0, 5), kBerlin);
    await(statistics.incrementStatisticsValue(StatisticsCategory::newJobs));

    // Fetching by statisticsDocumentId(year) also proves that a new document gets the id derived
    // from its year, since any other id would make the read fail.
    const Json newYear = statisticsDocument(statisticsDocumentId(year));
    EXPECT_EQ(newYear["year"], year);
    EXPECT_EQ(newYear["newJobs"][0], 1);
    const Json oldYear = statisticsDocument(statisticsDocumentId(year - 1));
    // Months count from 0, so December is index 11. The January slot of the old year stays 0,
    // which shows that the second change did not spill into it.
    EXPECT_EQ(oldYear["newJobs"][0], 0);
    EXPECT_EQ(oldYear["newJobs"][11], 1);
    const StatisticDocument loaded = await(statistics.loadStatisticDocument());
    EXPECT_EQ(loaded.year, year);
    EXPECT_EQ(loaded.id, statisticsDocumentId(year));
}

// An old document may hold short lists or lack some altogether. Loading keeps the five given
// months in place, adds seven zeros behind them and makes lists of twelve zeros for the absent
// ones, so code indexing by month finds every slot.
TEST_F(StatisticsTest, ShortAndMissingListsAreFilledToTwelveMonths)
{
    const qint64 year = Clock::today().year();
    const QString id = legacyDocument({{"year", year}, {"newJobs", {1, 2, 3, 4, 5}}, {"openInvoices", 3}});
    const StatisticDocument document = await(AppwriteStatisticsRepository(scope()).loadStatisticDocument());
    EXPECT_EQ(document.id, id);
    EXPECT_EQ(document.newJobs, (QList<qint64>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(document.sales, QList<double>(12, 0.0));
    EXPECT_EQ(document.newCustomers, QList<qint64>(12, 0));
    EXPECT_EQ(document.openInvoices, 3);
    EXPECT_TRUE(document.workerStatistics.isEmpty());
}

// One state of the cached document id: how long it still has to live, and whether loading should
// then trust it.
struct CachedIdCase
{
    const char *name;
    // Counted from now to the expiry; a negative value means the entry has already expired.
    int secondsLeft;
    bool cachedIdUsed;
};

class CachedStatisticsIdTest
    : public StatisticsTest
    , public ::testing::WithParamInterface<CachedIdCase>
{ };

// Loading may take the year's document id from the cache instead of searching for it. The cached
// id deliberately names a document of another year, so the id that comes back tells which way was
// taken.
TEST_P(CachedStatisticsIdTest, ACachedIdIsUsedOnlyWhileFarFromItsExpiry)
{
    const CachedIdCase &c = GetParam();
    const qint64 year = Clock::today().year();
    const QString real = legacyDocument({{"year", year}, {"openInvoices", 1}});
    // The cached id points at another document, so the test sees which one was read.
    const QString cached = legacyDocument({{"year", year - 5}, {"openInvoices", 7}});
    // The constructor sets a 24-hour life, so the expiry is overwritten afterwards to get the
    // remaining time of the case.
    CacheWrap<QString> entry(CacheDuration::hours24, cached);
    entry.expiresAt = Clock::now().addSecs(c.secondsLeft);
    cache().put(cache_keys::statisticsId(int(year)), entry);

    const StatisticDocument document = await(AppwriteStatisticsRepository(scope()).loadStatisticDocument());
    EXPECT_EQ(document.id, c.cachedIdUsed ? cached : real);
    // The entry must be renewed on both paths. With 600 seconds left the cached id is used, yet
    // afterwards the expiry lies more than 23 hours ahead; with 240 seconds left the entry is also
    // replaced by the id that was found.
    const auto renewed = cache().get<CacheWrap<QString>>(cache_keys::statisticsId(int(year)));
    ASSERT_TRUE(renewed.has_value());
    EXPECT_EQ(renewed->value, document.id);
    EXPECT_GT(renewed->expiresAt, Clock::now().addSecs(23 * 3600));
}

// The cases enclose the limit without fixing it: 240 seconds left is too few and 600 is enough.
// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Expiries, CachedStatisticsIdTest,
                         ::testing::Values(CachedIdCase{"fourMinutesLeft", 240, false},
                                           CachedIdCase{"alreadyExpired", -60, false},
                                           CachedIdCase{"tenMinutesLeft", 600, true}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// Mixes changes with and without a date in one document. A dated change goes to the month of its
// date, an undated one to the current month, and figures without months, such as openInvoices,
// hold a single value.
TEST_F(StatisticsTest, ChangesLandInTheMonthAndTypeTheyAskFor)
{
    AppwriteStatisticsRepository statistics(scope());
    const QDate today = Clock::today();
    // QDate counts months from 1, the stored lists from 0.
    const int month = today.month() - 1;
    const QDate january(today.year(), 1, 20);
    await(statistics.incrementStatisticsValue(StatisticsCategory::newCustomers, 1, january));
    await(statistics.incrementStatisticsValue(StatisticsCategory::openInvoices));
    await(statistics.incrementStatisticsValue(StatisticsCategory::openInvoices, 2));
    await(statistics.decrementStatisticsValue(StatisticsCategory::openInvoices));
    await(statistics.incrementDoubleStatisticsValue(StatisticsCategory::openSum, 10.5));
    await(statistics.incrementDoubleStatisticsValue(StatisticsCategory::sales, 99.0, january));
    await(statistics.decrementDoubleStatisticsValue(StatisticsCategory::sales, 9.0));
    await(statistics.incrementStatisticsKeyValue(StatisticsCategory::workerStatistics, QStringLiteral("anna")));
    await(statistics.incrementStatisticsKeyValue(StatisticsCategory::workerStatistics, QStringLiteral("ben")));
    await(statistics.incrementStatisticsKeyValue(StatisticsCategory::workerStatistics, QStringLiteral("ben")));
    await(statistics.setStatisticsValue(StatisticsCategory::mostCommonPlz, "10115"));

    const StatisticDocument document = await(statistics.loadStatisticDocument());
    EXPECT_EQ(document.newCustomers[0], 1);
    // 1 + 2 - 1 = 2, the three changes made above.
    EXPECT_EQ(document.openInvoices, 2);
    EXPECT_DOUBLE_EQ(document.openSum, 10.5);
    // 99.0 was added for January and 9.0 taken off in the current month. When the test runs in
    // January both meet in slot 0 and give 90.0; in other months slot 0 keeps 99.0 and the current
    // one falls to -9.0, so a month may go below zero.
    EXPECT_DOUBLE_EQ(document.sales[0], month == 0 ? 90.0 : 99.0);
    EXPECT_DOUBLE_EQ(document.sales[month], month == 0 ? 90.0 : -9.0);
    // Each worker has a list of twelve months of their own; ben's two changes are both in the
    // current one.
    QList<qint64> ben(12, 0);
    ben[month] = 2;
    EXPECT_EQ(document.workerStatistics.value(QStringLiteral("ben")), ben);
    // The ranking goes by count, highest first: ben has 2 and anna 1, although anna was counted
    // first.
    EXPECT_EQ(document.workerRanking, (QStringList{QStringLiteral("ben"), QStringLiteral("anna")}));
    EXPECT_EQ(document.mostCommonPlz, QStringLiteral("10115"));
}

// A category paired with a change that does not suit the type of its value.
struct WrongKindCase
{
    const char *name;
    StatisticsCategory category;
    // True picks the change by a real number, false the change by an integer.
    bool realChange;
};

class WrongStatisticsKindTest
    : public StatisticsTest
    , public ::testing::WithParamInterface<WrongKindCase>
{ };

// A mismatch must be reported as std::invalid_argument instead of being converted, so that an
// integer figure never takes a fraction and a text is never counted up.
TEST_P(WrongStatisticsKindTest, AChangeOfTheWrongKindFails)
{
    AppwriteStatisticsRepository statistics(scope());
    const WrongKindCase &c = GetParam();
    if (c.realChange)
        EXPECT_THROW(await(statistics.incrementDoubleStatisticsValue(c.category, 1.0)), std::invalid_argument);
    else
        EXPECT_THROW(await(statistics.incrementStatisticsValue(c.category)), std::invalid_argument);
}

// The integer change is tried on a real, a text and mostCommonError, the real change on a monthly
// integer and on a counter of the store document. Both places where figures are kept are thus
// covered.
INSTANTIATE_TEST_SUITE_P(
    Categories, WrongStatisticsKindTest,
    ::testing::Values(WrongKindCase{"integerOnReal", StatisticsCategory::openSum, false},
                      WrongKindCase{"integerOnText", StatisticsCategory::mostCommonPlz, false},
                      WrongKindCase{"integerOnNothing", StatisticsCategory::mostCommonError, false},
                      WrongKindCase{"realOnInteger", StatisticsCategory::newJobs, true},
                      WrongKindCase{"realOnStoreCounter", StatisticsCategory::customerCount, true}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// A counter the store document lacks is taken as 0, so the first change gives 1 and a further
// change by 2 gives 3.
TEST_F(StatisticsTest, StoreCountersStartFromNothing)
{
    AppwriteStatisticsRepository statistics(scope());
    ASSERT_EQ(storeCounter("customerCount"), std::nullopt); // a new shop has no counters yet
    await(statistics.incrementStatisticsValue(StatisticsCategory::customerCount));
    EXPECT_EQ(storeCounter("customerCount"), 1);
    await(statistics.incrementStatisticsValue(StatisticsCategory::customerCount, 2));
    EXPECT_EQ(storeCounter("customerCount"), 3);
    // The year's document is not touched by the store's counters.
    const appwrite::DocumentList documents = await(
        appwrite::Databases(client()).listDocuments(shop().databaseId, statisticsCollection()));
    // Zero documents shows that counting customers does not even create the year's document as a
    // side effect.
    EXPECT_EQ(documents.total, 0);
}

// Whether the year before the current one has a document when a change for it arrives.
struct EarlierYearCase
{
    const char *name;
    bool earlierDocumentExists;
};

class EarlierYearTest
    : public StatisticsTest
    , public ::testing::WithParamInterface<EarlierYearCase>
{ };

// Taking back a record of last year must lower last year's figure or, if that year has no
// document, change nothing. The current year must not be charged for it.
TEST_P(EarlierYearTest, AChangeForARecordOfAnEarlierYearLeavesTheCurrentYearAlone)
{
    const qint64 year = Clock::today().year();
    const QString current = legacyDocument({{"year", year}, {"newJobs", {4, 4, 4}}});
    const QString earlier = GetParam().earlierDocumentExists
        ? legacyDocument({{"year", year - 1}, {"newJobs", {4, 4, 4}}})
        : QString();
    // The date is 10 March of last year, so the slot concerned is index 2, where 4 becomes 3.
    await(AppwriteStatisticsRepository(scope()).decrementStatisticsValue(StatisticsCategory::newJobs,
                                                                         QDate(int(year) - 1, 3, 10)));
    // The raw list still has three entries, so the current document was not even rewritten with
    // its list filled up.
    EXPECT_EQ(statisticsDocument(current)["newJobs"], Json({4, 4, 4}));
    if (GetParam().earlierDocumentExists) {
        EXPECT_EQ(statisticsDocument(earlier)["newJobs"][2], 3);
    }
    const appwrite::DocumentList all = await(
        appwrite::Databases(client()).listDocuments(shop().databaseId, statisticsCollection()));
    // Without an earlier document the total stays 1: a change for a past year does not create that
    // year's document, unlike the first change of a new year.
    EXPECT_EQ(all.total, GetParam().earlierDocumentExists ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Documents, EarlierYearTest,
                         ::testing::Values(EarlierYearCase{"earlierYearKept", true},
                                           EarlierYearCase{"noEarlierYear", false}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// The stream must deliver a document created by another call, not just later changes to one that
// was already there.
TEST_F(StatisticsTest, TheStreamCarriesEveryChangedDocument)
{
    AppwriteStatisticsRepository statistics(scope());
    StatisticsStream *stream = statistics.statistics();
    QSignalSpy changed(stream, &StatisticsStream::changed);
    // The condition is never true, so this spends the full 300 ms with the aim of having the
    // stream listening before the change is made.
    waitUntil([] { return false; }, 300);
    await(statistics.incrementStatisticsValue(StatisticsCategory::openInvoices));
    // The event may arrive after the change itself has finished, hence the wait. latest() is
    // tested first because it is empty until a document has come in.
    ASSERT_TRUE(waitUntil([&] { return stream->latest() && stream->latest()->openInvoices == 1; }));
    EXPECT_EQ(stream->latest()->id, statisticsDocumentId(Clock::today().year()));
}

// ---- recalculation ---------------------------------------------------------------------------------------------

class RecalculationTest : public StatisticsTest
{
protected:
    // The customers hold a tie: postcodes 10115 and 20095 occur twice each and one is blank. Four
    // entries count as customers and one, the Lieferant, as a supplier.
    void SetUp() override
    {
        StatisticsTest::SetUp();
        // Listed by descending number, so in the order written here.
        const char *customers[][3] = {{"5", "10115", "Kunde"},
                                      {"4", "20095", "Kunde"},
                                      {"3", "10115", "Lieferant"},
                                      {"2", "20095", "Firma"},
                                      {"1", " ", "Kunde"}};
        for (const auto &customer : customers)
            add(store_ids::customers(), {{"number", customer[0]}, {"plz", customer[1]}, {"category", customer[2]}});
        // Two of the three products carry part status 1, which gives the expected 2 for
        // warningParts.
        for (int partStatus : {1, 1, 0})
            add(QString::fromLatin1(backend_ids::collection::kProducts),
                {{"name", "Teil"}, {"partStatus", partStatus}});
        const QString open = add(store_ids::jobs(), job(false));
        const QString archived = add(store_ids::jobs(), job(true));
        AppwriteKvaRepository estimates(scope());
        // Only the estimate of 120.0 may count as projected sales. The 80.0 belongs to an archived
        // job, and the 50.0 names a job id that does not exist.
        for (const auto &[jobId, price] :
             {std::pair{open, 120.0}, std::pair{archived, 80.0}, std::pair{QStringLiteral("weg"), 50.0}}) {
            Kva kva;
            kva.jobId = jobId;
            kva.kvaPrice = price;
            kva.statusType = StatusType::kvaAsked;
            kva.version = 1;
            kva.date = Clock::now();
            await(estimates.createKva(kva));
        }
    }
    // Creates a record in the given collection of the shop's database and returns the id the
    // server gave it, so that estimates can refer to their jobs.
    QString add(const QString &collection, const Json &data)
    {
        const Json made = await(appwrite::Databases(client()).createDocument(shop().databaseId, collection,
                                                                             QStringLiteral("unique()"), data));
        return jsonString(made, "$id");
    }
    // The two flavours differ only in the archived flag. The manufacturer matters too, as the test
    // of manufacturer counts relies on it.
    static Json job(bool archived)
    {
        return {{"customer", "1001 Erika Muster"}, {"group", "Handy"},
                {"manufacturer", "Fernwerk"},      {"modell", "F12"},
                {"error", Json::array()},          {"archived", archived}};
    }
};

// Recalculation must replace a stored figure by one counted afresh from the records, whatever
// stood there before.
TEST_F(RecalculationTest, FiguresAreRecomputedFromTheRecords)
{
    AppwriteStatisticsRepository statistics(scope());
    // Spoil every figure first, so each recalculation has something to set right.
    await(statistics.setStatisticsValue(StatisticsCategory::projectedSales, 9999.0));
    await(statistics.setStatisticsValue(StatisticsCategory::warningParts, 42));
    await(statistics.setStatisticsValue(StatisticsCategory::customerCount, 42));
    // An empty list is the harder case for a monthly figure, since the recalculation has to
    // restore the slots before the current month can hold its 2.
    await(statistics.setStatisticsValue(StatisticsCategory::newJobs, Json::array()));
    for (StatisticsCategory category :
         {StatisticsCategory::newJobs, StatisticsCategory::newCustomers, StatisticsCategory::warningParts,
          StatisticsCategory::customerCount, StatisticsCategory::supplierCount, StatisticsCategory::mostCommonPlz,
          StatisticsCategory::projectedSales})
        await(statistics.recalculateStatistics(category));

    const StatisticDocument document = await(statistics.loadStatisticDocument());
    const int month = Clock::today().month() - 1;
    // Both set-up jobs count, the archived one included, and all five entries count as new
    // customers, the supplier too. They fall in the current month because the set-up has just
    // created them.
    EXPECT_EQ(document.newJobs[month], 2);
    EXPECT_EQ(document.newCustomers[month], 5);
    EXPECT_EQ(document.warningParts, 2);
    EXPECT_EQ(document.mostCommonPlz, QStringLiteral("20095")) << "equal counts: the later postcode wins";
    EXPECT_DOUBLE_EQ(document.projectedSales, 120.0) << "archived and unreadable jobs leave their estimates out";
    EXPECT_EQ(storeCounter("customerCount"), 4);
    EXPECT_EQ(storeCounter("supplierCount"), 1);
    // Sales are sums of money and not a number of records, so asking for monthly counts of them is
    // refused.
    EXPECT_THROW(await(statistics.getMonthlyCountsOfCollection(StatisticsCategory::sales)), std::invalid_argument);
}

// These two recalculations write their results to the fault and manufacturer records as timesUsed,
// so the check reads those lists and not the year's document.
TEST_F(RecalculationTest, FaultsAndManufacturersCountTheirJobsArchivedOnesIncluded)
{
    AppwriteErrorRepository faults(scope());
    Error display;
    display.index = 1;
    display.name = QStringLiteral("Display");
    // The stored fault replaces the local one, so the text embedded in the jobs below is made from
    // what was saved.
    display = await(faults.createError(display));
    Error akku;
    akku.index = 2;
    akku.name = QStringLiteral("Akku");
    akku = await(faults.createError(akku));
    for (bool archived : {false, true}) {
        Json document = job(archived);
        // A job carries its faults as embedded text, so counting them means reading that text from
        // every job.
        document["error"] = Json::array({ErrorEntity::embeddedText(display, shop().storeId).toStdString()});
        add(store_ids::jobs(), document);
    }
    AppwriteDeviceRepository devices(scope());
    await(devices.checkAndCreateManufacturer(QStringLiteral("Fernwerk")));
    // A manufacturer without jobs, to show that it is listed with 0 and does not make the
    // recalculation fail.
    await(devices.checkAndCreateManufacturer(QStringLiteral("Ohnejob")));

    AppwriteStatisticsRepository statistics(scope());
    await(statistics.recalculateStatistics(StatisticsCategory::mostCommonError));
    await(statistics.recalculateStatistics(StatisticsCategory::mostCommonManufacturer));

    // A map keyed by name makes the comparison independent of the order in which the records are
    // listed.
    QMap<QString, qint64> faultCounts;
    for (const Error &fault : await(faults.listAllErrorsLocal()))
        faultCounts.insert(fault.name, fault.timesUsed);
    EXPECT_EQ(faultCounts, (QMap<QString, qint64>{{QStringLiteral("Akku"), 0}, {QStringLiteral("Display"), 2}}));
    QMap<QString, qint64> manufacturerCounts;
    for (const Manufacturer &manufacturer : await(devices.listAllManufacturers()))
        manufacturerCounts.insert(manufacturer.manufacturer, manufacturer.timesUsed);
    // The two jobs of the set-up and the two with the fault.
    EXPECT_EQ(manufacturerCounts,
              (QMap<QString, qint64>{{QStringLiteral("Fernwerk"), 4}, {QStringLiteral("Ohnejob"), 0}}));
}

// ---- two devices at once --------------------------------------------------------------------------------------

enum class Counter { newJobs, customerCount, workerStatistics };

// Each case stands for one way of storing a count: a slot in a monthly list, a number on the store
// document, or a list under a worker's name.
struct ConcurrentCase
{
    const char *name;
    Counter counter;
};

// Offers one change and one matching read for each counter, so a single test body covers all three
// ways of storing.
class ConcurrentCountTest
    : public StatisticsTest
    , public ::testing::WithParamInterface<ConcurrentCase>
{
protected:
    // Hands on the repository's task without awaiting it, so the caller can have two changes under
    // way at the same time.
    QCoro::Task<void> change(AppwriteStatisticsRepository &statistics)
    {
        switch (GetParam().counter) {
        case Counter::newJobs:
            return statistics.incrementStatisticsValue(StatisticsCategory::newJobs);
        case Counter::customerCount:
            return statistics.incrementStatisticsValue(StatisticsCategory::customerCount);
        case Counter::workerStatistics:
            break;
        }
        return statistics.incrementStatisticsKeyValue(StatisticsCategory::workerStatistics, QStringLiteral("anna"));
    }
    // Reads through a repository made just for this, so the result comes from neither of the two
    // that did the counting.
    std::optional<qint64> counted()
    {
        const int month = Clock::today().month() - 1;
        if (GetParam().counter == Counter::customerCount)
            return storeCounter("customerCount");
        const StatisticDocument document = await(AppwriteStatisticsRepository(scope()).loadStatisticDocument());
        if (GetParam().counter == Counter::newJobs)
            return document.newJobs[month];
        // Both value() calls fall back to a default, so a lost worker entry shows up as 0 in the
        // comparison instead of a read out of range.
        return document.workerStatistics.value(QStringLiteral("anna")).value(month);
    }
};

// If each device read the count, added one and wrote it back, two at once could both turn 3 into 4
// and lose a change. The test repeats this overlap to show that every change survives.
TEST_P(ConcurrentCountTest, TwoDevicesCountingAtOnceBothCount)
{
    // The second device is the same shop's owner signed in elsewhere.
    std::unique_ptr<appwrite::Client> other = signedInClient(shop().ownerEmail, shop().ownerPassword);
    AppwriteStatisticsRepository here(scope());
    AppwriteStatisticsRepository there(scopeOf(*other));
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        // Both tasks are under way before either is awaited; the first round also makes the year's document.
        QCoro::Task<void> first = change(here);
        QCoro::Task<void> second = change(there);
        // Both tasks are finished before the next round starts, so each round is one clean
        // collision of two changes.
        await(std::move(first));
        await(std::move(second));
    }
    // Four rounds with two changes each must give exactly 8; a smaller number means that one
    // change overwrote another.
    EXPECT_EQ(counted(), 2 * kRounds);
    const appwrite::DocumentList documents = await(
        appwrite::Databases(client()).listDocuments(shop().databaseId, statisticsCollection()));
    // The store counter leaves no yearly document and the other two leave one. A second one would
    // mean that both devices created the year and split its figures between them.
    EXPECT_LE(documents.total, 1);
}

INSTANTIATE_TEST_SUITE_P(Counters, ConcurrentCountTest,
                         ::testing::Values(ConcurrentCase{"newJobs", Counter::newJobs},
                                           ConcurrentCase{"customerCount", Counter::customerCount},
                                           ConcurrentCase{"workerStatistics", Counter::workerStatistics}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// Runs the same race for each range of numbers, since every range has its own counter on the store
// document.
class NumberReservationTest
    : public StatisticsTest
    , public ::testing::WithParamInterface<NumberCounter>
{ };

// A number given out twice would leave two records with the same number, so reserving has to be a
// single step on the server's side of the race.
TEST_P(NumberReservationTest, TwoDevicesReservingNumbersNeverGetTheSameOne)
{
    const NumberCounter counter = GetParam();
    // Kept as a std::string because it serves both as a JSON key here and as the plain character
    // pointer storeCounter() takes at the end.
    const std::string key = numberCounterKey(counter).toStdString();
    writeStore({{key, nullptr}}); // a shop that never stored the counter starts at the range's default
    std::unique_ptr<appwrite::Client> other = signedInClient(shop().ownerEmail, shop().ownerPassword);
    std::set<qint64> numbers;
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        QCoro::Task<qint64> first = reserveNextNumber(scope(), counter);
        QCoro::Task<qint64> second = reserveNextNumber(scopeOf(*other), counter);
        // Which device gets the lower number is left open; only the set of results matters.
        numbers.insert(await(std::move(first)));
        numbers.insert(await(std::move(second)));
    }
    // A set drops duplicates, so 8 entries after 8 reservations prove that all of them differ.
    EXPECT_EQ(numbers.size(), size_t(2 * kRounds));
    // The stored counter is the last number used, not the next free one: the first reservation
    // gives the default plus one, and afterwards the store holds the highest number handed out.
    EXPECT_EQ(*numbers.begin(), numberCounterDefault(counter) + 1);
    EXPECT_EQ(storeCounter(key.c_str()), *numbers.rbegin());
}

// The key of each counter names its test, which works because the keys differ from one another.
INSTANTIATE_TEST_SUITE_P(Ranges, NumberReservationTest,
                         ::testing::Values(NumberCounter::customer, NumberCounter::supplier, NumberCounter::job,
                                           NumberCounter::invoice),
                         [](const auto &testCase) { return numberCounterKey(testCase.param).toStdString(); });

} // namespace
} // namespace corvalind
