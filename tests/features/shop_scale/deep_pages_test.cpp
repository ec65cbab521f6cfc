// The lists of a shop far past the 5,000 at which the backend's offsets and totals stop, against the local server:
// the job list turned across that mark and to its end through its state holder and the table's buttons, a search
// that holds on the deep pages, the count that says "mehr als", the customers' CSV export and the statistics
// recounted from every job.

#include "bloc/testing/bloc_recorder.h"
#include "components/container_icon_button.h"
#include "components/custom_data_table.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "core/utils/file_output.h"
#include "features/customers/blocs/customer_bloc.h"
#include "features/jobs/blocs/job_bloc.h"
#include "features/jobs/screens/jobs_screen.h"
#include "features/settings/blocs/statistics/statistics_bloc.h"
#include "features/shell/blocs/home_bloc.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "support/await_task.h"
#include "support/large_shop.h"
#include "support/page_turn_name.h"
#include "support/wait_until.h"

#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Generous: a deep page of a search over 100,000 jobs on a machine shared with other suites.
constexpr int kDeepWaitMs = 120'000;

// The numbers of the open jobs the list shows, in its order (highest first); with `matches`, of those alone.
QStringList openJobNumbers(const std::function<bool(int)> &matches = {})
{
    QStringList numbers;
    for (int job = LargeShop::kJobs - 1; job >= 0; --job) {
        if (!LargeShop::jobArchived(job) && (!matches || matches(job)))
            numbers << QString::number(LargeShop::kFirstJobNumber + job);
    }
    return numbers;
}

QStringList numbersOf(const std::optional<QList<Job>> &jobs)
{
    QStringList numbers;
    for (const Job &job : jobs.value_or(QList<Job>()))
        numbers << job.number;
    return numbers;
}

class DeepPagesTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { largeShop(); }

protected:
    void SetUp() override
    {
        m_paths = std::make_unique<ScopedAppPaths>();
        cache().clearForTests();
        loadCache();
    }
    void TearDown() override
    {
        cache().clearForTests();
        m_paths.reset();
    }

    static const std::shared_ptr<StoreScope> &scope() { return largeShop().scope(); }

    static std::shared_ptr<JobBloc> jobBloc()
    {
        return std::make_shared<JobBloc>(
            JobListRepositories{.jobs = std::make_shared<AppwriteJobRepository>(scope()),
                                .kvas = std::make_shared<AppwriteKvaRepository>(scope()),
                                .customers = std::make_shared<AppwriteCustomerRepository>(scope()),
                                .invoiceFigures = std::make_shared<AppwriteJobInvoiceFigures>(scope()),
                                .branches = std::make_shared<AppwriteBranchRepository>(scope()),
                                .statuses = std::make_shared<AppwriteStatusRepository>(scope())});
    }

    // Sends the load and waits until the page has arrived.
    static const JobState &load(const std::shared_ptr<JobBloc> &bloc, const jobs::LoadJob &event)
    {
        bloc->add(event);
        EXPECT_TRUE(settled(bloc));
        return bloc->state();
    }

    static bool settled(const std::shared_ptr<JobBloc> &bloc)
    {
        return waitUntil([&] { return bloc->isIdle() && bloc->state().status == JobStatus::loaded; }, kDeepWaitMs);
    }

private:
    std::unique_ptr<ScopedAppPaths> m_paths;
};

struct Turn
{
    PageTurn turn;
    int offset; // where the page lies: from the start, or from the end for a page reached from there
    bool fromEnd = false;
};

// The records of the page a turn lands on, out of the whole list in its order.
QStringList expectedPage(const QStringList &all, const Turn &step)
{
    if (!step.fromEnd)
        return all.mid(step.offset, kPageSize);
    return all.mid(all.size() - step.offset - kPageSize, kPageSize);
}

// Walks the turns from the page shown and checks each page against the list read in one piece.
void walk(const std::shared_ptr<JobBloc> &bloc, const QStringList &all, const std::vector<Turn> &steps,
          const QString &query = {})
{
    for (const Turn &step : steps) {
        SCOPED_TRACE(pageTurnName(step.turn).toStdString() + " to " + std::to_string(step.offset) +
                     (step.fromEnd ? " from the end" : ""));
        bloc->add(jobs::LoadJob{.turn = step.turn, .query = query});
        ASSERT_TRUE(
            waitUntil([&] { return bloc->isIdle() && bloc->state().status == JobStatus::loaded; }, kDeepWaitMs));
        const JobState &state = bloc->state();
        EXPECT_EQ(state.offset, step.offset);
        EXPECT_EQ(state.paging.fromEnd, step.fromEnd);
        EXPECT_TRUE(state.paging.totalCapped);
        EXPECT_EQ(state.totalDocumentCount, kCountedTotal);
        EXPECT_EQ(numbersOf(state.data), expectedPage(all, step));
    }
}

TEST_F(DeepPagesTest, TurnsAcrossTheDeepestOffsetGiveConsecutivePagesWithoutGapsOrRepeats)
{
    const QStringList all = openJobNumbers();
    const auto bloc = jobBloc();
    const JobState &first = load(bloc, {});
    EXPECT_TRUE(first.paging.totalCapped);
    EXPECT_EQ(numbersOf(first.data), all.mid(0, kPageSize));
    load(bloc, {.offset = 4950});
    walk(bloc, all,
         {{PageTurn::next, 4975},
          {PageTurn::next, 5000},
          {PageTurn::next, 5025},
          {PageTurn::next, 5050},
          {PageTurn::previous, 5025},
          {PageTurn::previous, 5000},
          {PageTurn::previous, 4975},
          {PageTurn::next, 5000},
          {PageTurn::next, 5025},
          {PageTurn::again, 5025}});
    bloc->close();
}

TEST_F(DeepPagesTest, TheLastPageHoldsTheOldestJobsAndTurnsBackFromThere)
{
    const QStringList all = openJobNumbers();
    const auto bloc = jobBloc();
    load(bloc, {});
    walk(bloc, all,
         {{PageTurn::last, 0, true},
          {PageTurn::previous, 25, true},
          {PageTurn::previous, 50, true},
          {PageTurn::next, 25, true},
          {PageTurn::next, 0, true},
          {PageTurn::again, 0, true},
          {PageTurn::first, 0}});
    bloc->close();
}

// A search keeps to its matches on every page: by offset, by cursor past the deepest offset, and from the end.
TEST_F(DeepPagesTest, ASearchHoldsOnTheDeepPages)
{
    const QString model = LargeShop::jobModel(2);
    const QStringList matches = openJobNumbers([&model](int job) { return LargeShop::jobModel(job) == model; });
    ASSERT_GT(matches.size(), kCountedTotal + kPageSize);
    const auto bloc = jobBloc();
    const JobState &first = load(bloc, {.query = model});
    EXPECT_EQ(numbersOf(first.data), matches.mid(0, kPageSize));
    load(bloc, {.offset = 4975, .query = model});
    walk(bloc, matches,
         {{PageTurn::next, 5000},
          {PageTurn::next, 5025},
          {PageTurn::previous, 5000},
          {PageTurn::last, 0, true},
          {PageTurn::previous, 25, true}},
         model);
    bloc->close();
}

// A list whose total stands at the backend's count limit shows its rows as soon as they are read; whether it holds
// more follows from a read at the deepest offset, and then says "mehr als" over the same rows.
TEST_F(DeepPagesTest, TheRowsAreShownBeforeTheListIsCountedPastTheLimit)
{
    const QStringList all = openJobNumbers();
    const auto bloc = jobBloc();
    BlocRecorder<JobBloc> recorder(bloc);
    load(bloc, {});
    std::vector<JobState> loaded;
    for (const JobState &state : recorder.states())
        if (state.status == JobStatus::loaded && state.data)
            loaded.push_back(state);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(numbersOf(loaded[0].data), all.mid(0, kPageSize));
    EXPECT_EQ(loaded[0].totalDocumentCount, kCountedTotal);
    EXPECT_FALSE(loaded[0].paging.totalCapped) << "the rows waited for the read past the count limit";
    EXPECT_EQ(numbersOf(loaded[1].data), all.mid(0, kPageSize));
    EXPECT_TRUE(loaded[1].paging.totalCapped);
}

// The table over the job list: the count and the page say "mehr als" instead of a total the backend stopped
// counting at, and its last page button shows the oldest jobs.
TEST_F(DeepPagesTest, TheTableSaysMoreThanAndItsLastPageButtonShowsTheOldestJobs)
{
    const QStringList all = openJobNumbers();
    const auto bloc = jobBloc();
    const auto home = std::make_shared<HomeBloc>(JobCodeLookup{});
    JobsScreen screen(bloc, home,
                      DataTableEnvironment{.searchDelayMs = 0,
                                           .isAdmin = [] { return true; },
                                           .hasStatisticDocument = [] { return true; }},
                      {});
    screen.resize(1400, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    load(bloc, {});
    CustomDataTable *table = screen.table();
    EXPECT_EQ(table->countLabel()->text(), u"Offene Aufträge (mehr als 5.000)"_s);
    EXPECT_EQ(table->pageIndicator()->shownText(), u"1 / mehr als 200"_s);
    EXPECT_TRUE(table->lastButton()->isActive());

    QTest::mouseClick(table->lastButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return bloc->isIdle() && bloc->state().status == JobStatus::loaded && bloc->state().paging.fromEnd; },
        kDeepWaitMs));
    EXPECT_EQ(numbersOf(bloc->state().data), all.mid(all.size() - kPageSize));
    EXPECT_EQ(table->pageIndicator()->shownText(), u"letzte Seite"_s);
    EXPECT_FALSE(table->nextButton()->isActive());
    EXPECT_FALSE(table->lastButton()->isActive());
    EXPECT_TRUE(table->previousButton()->isActive());
    QStringList shown;
    const int numberColumn = [&] {
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            if (table->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == u"Nummer"_s)
                return column;
        }
        return -1;
    }();
    ASSERT_GE(numberColumn, 0);
    for (int row = 0; row < table->model()->rowCount(); ++row)
        shown << table->model()->index(row, numberColumn).data().toString();
    EXPECT_EQ(shown, all.mid(all.size() - kPageSize));
}

// The customer list pages as every record list does; without a search it counts as the shop does, so its last page
// lies at an offset from the start, read from the list's end.
TEST_F(DeepPagesTest, TheCustomerListReachesItsEndAndTurnsBackAcrossTheDeepestOffset)
{
    QStringList all; // customer numbers, highest first
    for (int customer = LargeShop::kCustomers - 1; customer >= 0; --customer)
        all << QString::number(LargeShop::kFirstCustomerNumber + customer);
    Store store;
    store.customerCount = LargeShop::kCustomers;
    const auto bloc = std::make_shared<CustomerBloc>(std::make_shared<AppwriteCustomerRepository>(scope()),
                                                     std::make_shared<AppwriteJobRepository>(scope()));
    const auto numbers = [&] {
        QStringList shown;
        for (const Customer &customer : bloc->state().data.value_or(QList<Customer>()))
            shown << customer.number;
        return shown;
    };
    struct Step
    {
        customer_list::LoadCustomer load;
        int offset;
    };
    const Step steps[] = {
        {{.store = store}, 0},
        {{.turn = PageTurn::last, .store = store}, LargeShop::kCustomers - kPageSize},
        {{.turn = PageTurn::previous, .store = store}, LargeShop::kCustomers - 2 * kPageSize},
        {{.offset = 4975, .store = store}, 4975},
        {{.turn = PageTurn::next, .store = store}, 5000},
        {{.turn = PageTurn::next, .store = store}, 5025},
        {{.turn = PageTurn::previous, .store = store}, 5000},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.offset);
        bloc->add(step.load);
        ASSERT_TRUE(
            waitUntil([&] { return bloc->isIdle() && bloc->state().status == RecordListStatus::loaded; }, kDeepWaitMs));
        EXPECT_EQ(bloc->state().offset, step.offset);
        EXPECT_EQ(bloc->state().totalDocumentCount, LargeShop::kCustomers);
        EXPECT_FALSE(bloc->state().paging.totalCapped) << "the shop's own count is exact";
        EXPECT_EQ(numbers(), all.mid(step.offset, kPageSize));
    }
    bloc->close();
}

TEST_F(DeepPagesTest, TheCsvExportHoldsEveryCustomerOnce)
{
    const auto bloc = std::make_shared<CustomerBloc>(std::make_shared<AppwriteCustomerRepository>(scope()),
                                                     std::make_shared<AppwriteJobRepository>(scope()));
    bloc->add(customer_list::ExportCsvCustomer{});
    ASSERT_TRUE(
        waitUntil([&] { return bloc->isIdle() && bloc->state().status != RecordListStatus::loading; }, kDeepWaitMs));
    ASSERT_EQ(bloc->state().status, RecordListStatus::csvSuccess)
        << bloc->state().message.value_or(QString()).toStdString();
    const CsvRows rows = bloc->state().csvData.value_or(CsvRows());
    ASSERT_EQ(rows.size(), LargeShop::kCustomers + 1) << "a heading and one row per customer";
    QSet<QString> ids;
    for (qsizetype row = 1; row < rows.size(); ++row)
        ids.insert(rows.at(row).last().toString());
    EXPECT_EQ(ids.size(), LargeShop::kCustomers) << "every customer once";

    // The file the list page saves holds the same lines.
    QFile file(saveCsvFile(u"Kunden"_s, rows));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    qsizetype lines = 0;
    while (!file.atEnd()) {
        if (!file.readLine().trimmed().isEmpty())
            ++lines;
    }
    EXPECT_EQ(lines, LargeShop::kCustomers + 1);
    bloc->close();
}

// The statistics page recounts its figures from every job, not from the backend's stopped total.
TEST_F(DeepPagesTest, TheStatisticsRecountEveryJob)
{
    std::map<QString, qint64> jobsOf;
    for (int job = 0; job < LargeShop::kJobs; ++job)
        ++jobsOf[LargeShop::jobManufacturer(job)];
    const auto devices = std::make_shared<AppwriteDeviceRepository>(scope());
    const auto bloc = std::make_shared<StatisticsBloc>(devices, std::make_shared<AppwriteErrorRepository>(scope()),
                                                       std::make_shared<AppwriteStatisticsRepository>(scope()));
    const auto recount = [&](StatisticsCategory category) {
        bloc->add(statistics::RecalculateCategory{category});
        return waitUntil([&] { return bloc->isIdle() && bloc->state().status != StatisticsStatus::loading; },
                         kDeepWaitMs);
    };

    struct Case
    {
        const char *name;
        StatisticsCategory category;
        std::function<void(const StatisticsState &)> check;
    };
    const Case cases[] = {
        {"the jobs of each manufacturer", StatisticsCategory::mostCommonManufacturer,
         [&](const StatisticsState &state) {
             ASSERT_TRUE(state.mostUsedManufacturer);
             EXPECT_EQ(state.mostUsedManufacturer->manufacturer, u"Fernwerk"_s);
             for (const Manufacturer &manufacturer : await(devices->listAllManufacturers()))
                 EXPECT_EQ(manufacturer.timesUsed, jobsOf[manufacturer.manufacturer])
                     << manufacturer.manufacturer.toStdString();
         }},
        {"the new jobs of the year", StatisticsCategory::newJobs,
         [](const StatisticsState &state) {
             ASSERT_TRUE(state.statisticDocument);
             qint64 year = 0;
             for (qint64 month : state.statisticDocument->newJobs)
                 year += month;
             EXPECT_EQ(year, LargeShop::kJobs);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(recount(c.category));
        ASSERT_EQ(bloc->state().status, StatisticsStatus::loaded)
            << bloc->state().message.value_or(QString()).toStdString();
        c.check(bloc->state());
    }
    bloc->close();
}

} // namespace
