// Figures in the month the shop lived them, against the local server: new jobs and sales are counted in the
// shop's zone around midnight, the turn of the year and both changes of daylight-saving time, although the
// backend stores every instant in UTC.

#include "invoice_fixture.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "support/qt_printers.h"

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

constexpr int kYear = 2026; // the shop's current year in every case
const QTimeZone kUtc = QTimeZone::utc();

QDateTime instant(const char *text) { return *parseIsoDate(QString::fromLatin1(text)); }

// Half a year on, so a count that followed "today" instead of the record would show.
QDateTime midYear() { return QDateTime(QDate(kYear, 6, 15), QTime(12, 0), kBerlin); }

struct MonthCase
{
    const char *name;
    const char *when; // as the backend stores it
    QTimeZone zone; // the shop's
    int month; // 0-11 of the current year; -1: another year
};

void PrintTo(const MonthCase &c, std::ostream *os) { *os << c.name; }

std::string caseName(const ::testing::TestParamInfo<MonthCase> &info)
{
    std::string name = info.param.name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

QList<qint64> onlyInMonth(int month, qint64 count)
{
    QList<qint64> months(12, 0);
    if (month >= 0)
        months[month] = count;
    return months;
}

class NewJobsMonthTest
    : public InvoiceTest
    , public ::testing::WithParamInterface<MonthCase>
{
protected:
    static Job job()
    {
        Job job;
        job.manufacturer = u"Fernwerk"_s;
        job.modell = u"F1"_s;
        job.group = u"Smartphone"_s;
        job.historie = QList<JobHistorie>();
        return job;
    }
    QList<qint64> newJobs()
    {
        const ScopedClock clock(midYear(), GetParam().zone);
        return statistics().newJobs;
    }
};

// A job is counted in the month the shop took it in, and deleting it later takes it from that same month.
TEST_P(NewJobsMonthTest, AJobCountsInTheShopsMonthAndLeavesItOnDelete)
{
    const MonthCase &c = GetParam();
    AppwriteJobRepository jobs(scope());
    Job created;
    {
        const ScopedClock clock(instant(c.when), c.zone);
        created = await(
            jobs.createJob(job(), customerNamed(u"Erika"_s, u"Muster"_s), std::nullopt, u"Lena"_s, Store{}));
    }
    ASSERT_EQ(created.createdAt, instant(c.when)) << "the server stamps the pinned time";
    EXPECT_EQ(newJobs(), onlyInMonth(c.month, 1));
    {
        const ScopedClock clock(midYear(), c.zone);
        await(jobs.deleteJob(created, u"Lena"_s));
    }
    EXPECT_EQ(newJobs(), onlyInMonth(c.month, 0));
}

INSTANTIATE_TEST_SUITE_P(
    ShopZone, NewJobsMonthTest,
    ::testing::Values(MonthCase{"half past midnight on 1 March", "2026-02-28T23:30:00.000Z", kBerlin, 2},
                      MonthCase{"ten past midnight on New Year's Day", "2025-12-31T23:10:00.000Z", kBerlin, 0},
                      MonthCase{"half past midnight on 1 February", "2026-01-31T23:30:00.000Z", kBerlin, 1},
                      MonthCase{"into April in summer time", "2026-03-31T22:30:00.000Z", kBerlin, 3},
                      MonthCase{"into November after the autumn change", "2026-10-31T23:30:00.000Z", kBerlin, 10},
                      MonthCase{"late on 31 January in a shop on UTC", "2026-01-31T23:30:00.000Z", kUtc, 0}),
    caseName);

class SalesMonthTest
    : public InvoiceTest
    , public ::testing::WithParamInterface<MonthCase>
{ };

// A payment is a sale of the month the shop received it in; one of another year is none of this year's.
TEST_P(SalesMonthTest, APaymentCountsInTheShopsMonth)
{
    const MonthCase &c = GetParam();
    const ScopedClock clock(QDateTime(QDate(kYear, 6, 15), QTime(12, 0), c.zone), c.zone);
    AppwriteInvoiceRepository invoices(scope());
    const Invoice invoice = createInvoice(100.0);
    await(invoices.addInvoicePayment({instant(c.when), 25.0, invoice.id, u"Bar"_s}, false));

    const QList<double> sales = await(invoices.calculateSalesPerMonth());
    QList<double> expected(12, 0.0);
    if (c.month >= 0)
        expected[c.month] = 25.0;
    EXPECT_EQ(sales, expected);
}

INSTANTIATE_TEST_SUITE_P(
    ShopZone, SalesMonthTest,
    ::testing::Values(MonthCase{"late on 31 January in a shop on UTC", "2026-01-31T23:30:00.000Z", kUtc, 0},
                      MonthCase{"late on 31 January UTC is February in Berlin", "2026-01-31T23:30:00.000Z", kBerlin, 1},
                      MonthCase{"the last minute of January in Berlin", "2026-01-31T22:59:00.000Z", kBerlin, 0},
                      MonthCase{"New Year's night in Berlin is this year's", "2025-12-31T23:30:00.000Z", kBerlin, 0},
                      MonthCase{"New Year's Eve in a shop on UTC is last year's", "2025-12-31T23:30:00.000Z", kUtc, -1},
                      MonthCase{"New Year's night in Berlin is next year's", "2026-12-31T23:30:00.000Z", kBerlin, -1},
                      MonthCase{"into April in summer time", "2026-03-31T22:30:00.000Z", kBerlin, 3},
                      MonthCase{"still October after the autumn change", "2026-10-31T22:30:00.000Z", kBerlin, 9},
                      MonthCase{"into November after the autumn change", "2026-10-31T23:30:00.000Z", kBerlin, 10}),
    caseName);

} // namespace
} // namespace corvalind::testing
