/*
 * Sets up invoices, payments, customers and jobs, then checks the statistics worked out from them.
 * The recalculation tests first write wrong figures, so a right result can only come from the
 * recalculation. Pinned clocks and times just after midnight in Berlin show that months follow the
 * shop's zone, not UTC.
 */
#include "invoice_fixture.h"

#include "core/utils/clock.h"
#include "repositories/invoice_repository/entities/invoice_entity.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/store_ids.h"
#include "support/qt_printers.h"

namespace corvalind {
namespace {

using testing::await;
using testing::InvoiceTest;
using testing::kBerlin;
using namespace Qt::StringLiterals;

int thisYear() { return Clock::today().year(); }

// A shop with invoices in every state and payments in two months, whose figures were spoiled afterwards.
TEST_F(InvoiceTest, OpenInvoicesOpenSumAndSalesAreRecomputedFromTheInvoices)
{
    // Pinned before anything is created, so invoices and payments dated now fall in June, index 5
    // of the sales.
    ScopedClock clock(berlin(thisYear(), 6, 15), kBerlin);
    AppwriteInvoiceRepository invoices(scope());
    createInvoice(100.0); // open, unpaid
    const Invoice partly = createInvoice(200.0);
    await(invoices.addInvoicePayment({Clock::now(), 50.0, partly.id, u"Bar"_s}, false));
    // The first half hour of the year, which is still last year in UTC.
    await(invoices.addInvoicePayment({berlin(thisYear(), 1, 1, 0, 30), 25.0, partly.id, u"Karte"_s}, false));
    const Invoice paid = createInvoice(80.0);
    await(invoices.addInvoicePayment({Clock::now(), 80.0, paid.id, u"Bar"_s}, true));
    const Invoice cancelled = createInvoice(60.0);
    // The cancelled 60.00 appears in none of the expected figures.
    await(invoices.stornoInvoice(await(invoices.getInvoiceById(cancelled.id))));
    Invoice atService = invoiceOf(customerNamed(u"Hans"_s, u"Beispiel"_s), 40.0, Clock::now());
    atService.id = u"dienst1"_s;
    atService.lexInvoiceId = u"lex-1"_s;
    atService.status = u"open"_s;
    atService.claimed = 10.0;
    // toJson leaves out the document id by default, so the id goes to addDocument separately.
    Json stored = InvoiceEntity::toJson(atService, shop().storeId);
    addDocument(store_ids::invoices(), stored, atService.id);

    AppwriteStatisticsRepository statistics(scope());
    await(statistics.setStatisticsValue(StatisticsCategory::openInvoices, 42));
    await(statistics.setStatisticsValue(StatisticsCategory::openSum, 9999.0));
    await(statistics.setStatisticsValue(StatisticsCategory::sales, Json::array()));
    for (StatisticsCategory category :
         {StatisticsCategory::openInvoices, StatisticsCategory::openSum, StatisticsCategory::sales})
        await(statistics.recalculateStatistics(category));

    const StatisticDocument figures = await(statistics.loadStatisticDocument());
    EXPECT_EQ(figures.openInvoices, 3) << "the unpaid, the partly paid and the service's open invoice";
    // 100 unpaid, 200 - 50 - 25 = 125 partly paid, and 40 - 10 claimed = 30 from the service, in
    // cents.
    EXPECT_EQ(toCents(figures.openSum), 100'00 + 125'00 + 30'00);
    QList<double> sales(12, 0.0);
    // Sales follow the date of the payment: 25 in January, 50 + 80 = 130 in June. The service
    // invoice's claimed 10 is not among them.
    sales[0] = 25.0;
    sales[5] = 130.0;
    EXPECT_EQ(figures.sales, sales);
}

struct PostcodeCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    QStringList postcodes; // of the customers, in listing order (highest number first)
    QString expected;
};

// InvoiceTest already brings the gtest base class, so only the parameter interface is added.
// TestWithParam would bring a second one.
class MostCommonPostcodeTest
    : public InvoiceTest
    , public ::testing::WithParamInterface<PostcodeCase>
{ };

TEST_P(MostCommonPostcodeTest, TheMostFrequentPostcodeIsWritten)
{
    const QStringList &postcodes = GetParam().postcodes;
    for (qsizetype i = 0; i < postcodes.size(); ++i) {
        // Numbers fall as the index rises: four postcodes get 104, 103, 102 and 101, which puts
        // the first entry first in the listing.
        const qint64 number = 100 + postcodes.size() - i;
        addDocument(store_ids::customers(),
                    {{"number", QString::number(number).toStdString()},
                     {"firstName", "Kim"},
                     {"lastName", "Muster"},
                     {"street", ""},
                     {"plz", postcodes[i].toStdString()},
                     {"city", ""}});
    }
    AppwriteStatisticsRepository statistics(scope());
    // A stale value, so that the cases without a usable postcode must clear it and not merely
    // leave it alone.
    await(statistics.setStatisticsValue(StatisticsCategory::mostCommonPlz, "99999"));
    await(statistics.recalculateStatistics(StatisticsCategory::mostCommonPlz));
    EXPECT_EQ(await(statistics.loadStatisticDocument()).mostCommonPlz, GetParam().expected);
}

// Blank postcodes never win. In the tie both codes occur twice, and 20095 is expected because its
// last occurrence comes later in the listing.
INSTANTIATE_TEST_SUITE_P(
    , MostCommonPostcodeTest,
    ::testing::Values(PostcodeCase{"noCustomers", {}, QString()},
                      PostcodeCase{"onlyBlankPostcodes", {u" "_s, QString()}, QString()},
                      PostcodeCase{"theLaterOfATie", {u"10115"_s, u"20095"_s, u"10115"_s, u"20095"_s}, u"20095"_s},
                      PostcodeCase{"aClearWinner", {u"20095"_s, u"10115"_s, u"10115"_s, u" "_s}, u"10115"_s}),
    [](const auto &param) { return std::string(param.param.name); });

// Month bounds are the shop's local midnights as instants: a job made in the first half hour of February in
// Berlin (still January in UTC) is February's.
TEST_F(InvoiceTest, MonthlyCountsUseTheShopsLocalMonthBounds)
{
    const int year = thisYear();
    const Json job = {{"number", "1"},  {"customer", "Kim"},     {"group", "Handy"}, {"manufacturer", "Fernwerk"},
                      {"modell", "F1"}, {"error", Json::array()}};
    // The job data holds no date, so the clock in force during each write is what tells the three
    // apart.
    for (const QDateTime &made : {berlin(year, 2, 1, 0, 30), berlin(year, 1, 31, 23, 30), berlin(year, 1, 1, 0, 10)}) {
        ScopedClock clock(made, kBerlin);
        addDocument(store_ids::jobs(), job);
    }
    ScopedClock clock(berlin(year, 6, 15), kBerlin);
    const QList<qint64> counts = await(
        AppwriteStatisticsRepository(scope()).getMonthlyCountsOfCollection(StatisticsCategory::newJobs));
    // By UTC months February would be 0: its job falls at 23:30 on 31 January, and the one of 1
    // January slips into the year before.
    QList<qint64> expected(12, 0);
    expected[0] = 2;
    expected[1] = 1;
    EXPECT_EQ(counts, expected);
}

} // namespace
} // namespace corvalind
