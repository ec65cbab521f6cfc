// The demo shop as a new user first sees it: made by the server, filled by the seeding through the
// repositories, and shown on the dashboard with real figures.

#include "shell_fixture.h"

#include "app/demo_seed/demo_seed.h"
#include "app/pages/dashboard_page.h"
#include "appwrite/account.h"
#include "components/statistics_card.h"
#include "core/utils/clock.h"
#include "features/dashboard/screens/dashboard.h"
#include "features/dashboard/screens/monthly_graph.h"
#include "features/dashboard/screens/worker_stats_card.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/common/money_sums.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "server/demo/demo_shop.h"

#include <QDate>
#include <QLineSeries>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

int currentMonthIndex() { return Clock::today().month() - 1; }
qint64 thisMonth(const MonthlyGraph *graph) { return graph ? qint64(graph->line()->at(currentMonthIndex()).y()) : -1; }
qint64 thisMonth(const QList<qint64> &months) { return months.value(currentMonthIndex()); }

TEST(DashboardEmptyTiles, EveryTileWithoutAFigureShowsTheSameEmptyState)
{
    struct Case
    {
        QString figure, shown;
    };
    const Case cases[] = {{QString(), kNoFigureYet}, {u"   "_s, kNoFigureYet}, {u"10115"_s, u"10115"_s}};
    for (const Case &c : cases)
        EXPECT_EQ(tileFigure(c.figure), c.shown) << c.figure.toStdString();

    // No manufacturer or fault counted yet and no postcode: the three tiles look alike.
    Dashboard page(nullptr, {});
    page.setInputs({.statistics = StatisticDocument{}});
    const QList<StatisticsCard *> cards = page.statisticCards();
    ASSERT_EQ(cards.size(), 3);
    for (const StatisticsCard *card : cards)
        EXPECT_EQ(card->titleText(), kNoFigureYet);
}

class DemoDashboardTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        server::ensureDemoShop(server().backend(), server().dataFolder());
    }

    DemoSeedResult seedOnce() { return await(seedDemoShopOf(server().clientSettings(), server().dataFolder())); }

    // Signs the run's client in as the demo shop's owner and loads the shop as the home screen does.
    void signInAsOwner()
    {
        const server::DemoLogin login = server::readDemoLogin(server().dataFolder());
        await(appwrite::Account(client()).createEmailPasswordSession(login.email, login.password));
        m_storeBloc = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope()),
                                                  std::make_shared<AppwriteStoreRepository>(scope()));
        m_storeBloc->add(store::GetStore{});
        ASSERT_TRUE(waitUntil([&] { return m_storeBloc->state().store.has_value(); }));
        m_userBloc = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(scope()));
        m_userBloc->add(my_user::GetMyUser{});
        m_homeBloc = std::make_shared<HomeBloc>(
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        ASSERT_TRUE(waitUntil([&] { return m_userBloc->state().user.has_value(); }));
        m_storeBloc->add(store::LoadWorkers{});
        m_storeBloc->add(store::LoadStoreStatistics{});
        ASSERT_TRUE(waitUntil([&] { return m_storeBloc->state().statisticDocument && m_storeBloc->state().worker; }));
    }

    void TearDown() override
    {
        if (m_storeBloc)
            m_storeBloc->close();
        if (m_userBloc)
            m_userBloc->close();
        if (m_homeBloc)
            m_homeBloc->close();
        ShellTest::TearDown();
    }

    std::shared_ptr<StoreBloc> m_storeBloc;
    std::shared_ptr<MyUserBloc> m_userBloc;
    std::shared_ptr<HomeBloc> m_homeBloc;
};

TEST_F(DemoDashboardTest, TheSeededDemoShowsRealFiguresAndASecondRunSavesNothing)
{
    // Before the seeding the shop has its catalogue, unused: every tile shows the empty state.
    signInAsOwner();
    {
        // The catalogue answers with a manufacturer no job has counted yet; it is no figure.
        auto bloc = std::make_shared<DashboardBloc>(std::make_shared<AppwriteErrorRepository>(scope()),
                                                    std::make_shared<AppwriteDeviceRepository>(scope()));
        Dashboard empty(bloc, {});
        empty.setInputs(dashboardInputs(m_storeBloc->state(), m_userBloc->state()));
        bloc->add(dashboard::LoadStatisticsData{});
        ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().mostCommonManufacturer; }));
        EXPECT_EQ(bloc->state().mostCommonManufacturer->timesUsed, 0);
        const QList<StatisticsCard *> cards = empty.statisticCards();
        ASSERT_EQ(cards.size(), 3);
        for (const StatisticsCard *card : cards)
            EXPECT_EQ(card->titleText(), kNoFigureYet);
        EXPECT_EQ(thisMonth(empty.graphs().value(1)), 0);
    }

    const DemoSeedResult made = seedOnce();
    ASSERT_TRUE(made.finished);
    ASSERT_EQ(made.customers, 4);
    ASSERT_EQ(made.jobs, 5);
    m_storeBloc->add(store::LoadStoreStatistics{});
    ASSERT_TRUE(waitUntil([&] { return thisMonth(m_storeBloc->state().statisticDocument->newJobs) == 5; }));

    // Every figure comes from what the saves counted.
    std::unique_ptr<Dashboard> page(createDashboardPage({m_storeBloc, m_userBloc, m_homeBloc, scope()}, nullptr));
    ASSERT_TRUE(waitUntil([&] {
        const QList<StatisticsCard *> cards = page->statisticCards();
        return cards.size() == 3 && cards[0]->titleText() != kNoFigureYet && cards[1]->titleText() != kNoFigureYet;
    })) << "the catalogue tiles stay empty";
    const QList<StatisticsCard *> cards = page->statisticCards();
    EXPECT_EQ(cards[0]->titleText(), u"Apple"_s) << "two of the five jobs are Apple devices";
    const QStringList demoFaults = {u"Display defekt"_s, u"Akku schwach"_s, u"Ladebuchse defekt"_s, u"Kamera defekt"_s,
                                    u"Software-Fehler"_s};
    EXPECT_TRUE(demoFaults.contains(cards[1]->titleText())) << cards[1]->titleText().toStdString();
    const QStringList demoPostcodes = {u"10969"_s, u"14467"_s, u"10439"_s, u"12099"_s};
    EXPECT_TRUE(demoPostcodes.contains(cards[2]->titleText())) << cards[2]->titleText().toStdString();
    const QList<MonthlyGraph *> graphs = page->graphs();
    ASSERT_EQ(graphs.size(), 2);
    EXPECT_EQ(thisMonth(graphs[0]), 4) << "new customers of this month";
    EXPECT_EQ(thisMonth(graphs[1]), 5) << "new jobs of this month";
    // The job in repair counts for its worker, the owner.
    const QList<WorkerStatsCard *> workers = page->workerCards();
    ASSERT_EQ(workers.size(), 1);
    EXPECT_EQ(workers[0]->worker().id, m_userBloc->state().user->id);
    EXPECT_EQ(workers[0]->repairsText(), u"Reparaturen diesen Monat: 1"_s);

    // The usage counters were raised as by a user's saves.
    AppwriteDeviceRepository devices(scope());
    QMap<QString, qint64> used;
    for (const Manufacturer &manufacturer : await(devices.listAllManufacturers()))
        used[manufacturer.manufacturer] = manufacturer.timesUsed;
    EXPECT_EQ(used, (QMap<QString, qint64>{{u"Apple"_s, 2}, {u"Google"_s, 1}, {u"Samsung"_s, 1}, {u"Xiaomi"_s, 1}}));
    AppwriteErrorRepository faults(scope());
    for (const Error &fault : await(faults.listAllErrorsLocal()))
        EXPECT_EQ(fault.timesUsed, demoFaults.contains(fault.name) ? 1 : 0) << fault.name.toStdString();

    // Each job carries its return card, so the code field finds it.
    AppwriteJobRepository jobs(scope());
    const std::optional<Job> carded = await(jobs.getJobByReturnCard(u"RK-0003"_s));
    ASSERT_TRUE(carded.has_value());
    EXPECT_EQ(carded->modell, u"Pixel 8"_s);
    EXPECT_EQ(carded->number, u"120003"_s);

    // A second run finds the shop set up and leaves it as it is.
    EXPECT_EQ(seedOnce(), DemoSeedResult{});
    AppwriteCustomerRepository customers(scope());
    EXPECT_EQ(await(customers.countCustomers()), 4);
    EXPECT_EQ(await(jobs.listAllJobs()).size(), 5);
    AppwriteStatisticsRepository statistics(scope());
    const StatisticDocument document = await(statistics.loadStatisticDocument());
    EXPECT_EQ(thisMonth(document.newCustomers), 4);
    EXPECT_EQ(thisMonth(document.newJobs), 5);
}

// A demo job shows its agreed price where the clerk set one, else its fault's catalogue price (a job whose fault
// the catalogue does not price shows 0).
TEST_F(DemoDashboardTest, TheSeededJobsArePricedByTheirAgreedPriceOrTheirFaults)
{
    signInAsOwner();
    seedOnce(); // once per server: a test before this one may have seeded it already
    AppwriteJobRepository jobs(scope());
    AppwriteDeviceRepository devices(scope());
    const QMap<QString, std::optional<double>> agreed = {{u"120001"_s, 199.0},
                                                         {u"120002"_s, 89.0},
                                                         {u"120003"_s, std::nullopt},
                                                         {u"120004"_s, std::nullopt},
                                                         {u"120005"_s, 49.0}};
    const QMap<QString, double> expected = {
        {u"120001"_s, 199.0}, {u"120002"_s, 89.0}, {u"120003"_s, 65.99}, {u"120004"_s, 134.99}, {u"120005"_s, 49.0}};
    QMap<QString, double> prices;
    for (const Job &job : await(jobs.listAllJobs())) {
        EXPECT_EQ(job.jobSum, agreed.value(job.number)) << job.number.toStdString();
        const Device device = await(devices.getDeviceById(*job.deviceID));
        prices.insert(job.number, expectedJobPrice(job.jobSum, device, job.error, false));
    }
    EXPECT_EQ(prices, expected);
}

} // namespace
