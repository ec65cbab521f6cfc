// The statistics page against the local server, offscreen: the cards' value lines, and a recalculation that
// stores what the records say, also for a shop that has no postcodes yet.
#include "components/container_icon_button.h"
#include "features/settings/blocs/statistics/statistics_bloc.h"
#include "features/settings/screens/statistics/statistics_screen.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_fixture.h"
#include "support/route_stage.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Drives the statistics screen and its bloc over repositories built from scope(), and also calls
// statisticsValueText directly for texts that need no server. openPage queues LoadStatistics,
// pushes the page on m_stack and waits until the bloc has a document, so tests read the cards only
// after the first load. Recalculations are started by a click or a bloc event, and the tests wait
// on the bloc's state because the result arrives asynchronously. The failure test builds its own
// bloc and page around a repository that throws.
class StatisticsPageTest : public RouteStageTest<StoreTest>
{
protected:
    // The wait uses EXPECT because a fatal gtest assertion needs a function that returns void.
    // After a timeout the test counts as failed, yet it still receives the page and runs on.
    StatisticsScreen *openPage(QList<Worker> workers = {})
    {
        m_statistics = std::make_shared<AppwriteStatisticsRepository>(scope());
        m_bloc = std::make_shared<StatisticsBloc>(std::make_shared<AppwriteDeviceRepository>(scope()),
                                                  std::make_shared<AppwriteErrorRepository>(scope()), m_statistics);
        m_bloc->add(statistics::LoadStatistics{});
        // The list is captured by value, since the page can ask for the workers long after this
        // call has returned.
        auto *page = new StatisticsScreen(m_bloc, [workers] { return workers; });
        m_stack.push(page);
        EXPECT_TRUE(waitUntil([this] {
            return m_bloc->state().status == StatisticsStatus::loaded && m_bloc->state().statisticDocument;
        }));
        return page;
    }

    // Set only by openPage; a test that builds its own bloc leaves it null.
    std::shared_ptr<AppwriteStatisticsRepository> m_statistics;
    std::shared_ptr<StatisticsBloc> m_bloc;
};

TEST_F(StatisticsPageTest, AFreshYearShowsZerosAndTheStoreCountersShowNoValue)
{
    StatisticsScreen *page = openPage();
    const QString twelveZeros = u"Wert:  0   0   0   0   0   0   0   0   0   0   0   0"_s;
    // Counts print as whole numbers and sums with two decimals and a comma, so zero is "0" for
    // openInvoices but "0,00" for openSum. The postcode card keeps its "Wert:" prefix with nothing
    // behind it, while the cards expecting QString() show no text at all.
    const QList<std::pair<StatisticsCategory, QString>> lines = {
        {StatisticsCategory::openInvoices, u"Wert:  0"_s},
        {StatisticsCategory::openSum, u"Wert:  0,00"_s},
        {StatisticsCategory::sales,
         u"Wert:  0,00   0,00   0,00   0,00   0,00   0,00   0,00   0,00   0,00   0,00   0,00   0,00"_s},
        {StatisticsCategory::newCustomers, twelveZeros},
        {StatisticsCategory::newJobs, twelveZeros},
        {StatisticsCategory::mostCommonPlz, u"Wert:  "_s},
        // No fault and no manufacturer has been used: no value line.
        {StatisticsCategory::mostCommonError, QString()},
        {StatisticsCategory::mostCommonManufacturer, QString()},
        {StatisticsCategory::customerCount, QString()},
        {StatisticsCategory::supplierCount, QString()},
        {StatisticsCategory::workerStatistics, QString()},
    };
    for (const auto &[category, line] : lines) {
        // Fatal, so that a missing card ends the test before its value line is read.
        ASSERT_NE(page->card(category), nullptr);
        EXPECT_EQ(page->valueLine(category), line) << statisticsCategoryKey(category).toStdString();
        EXPECT_NE(page->recalculateButton(category), nullptr);
    }
}

TEST(StatisticsValueTextTest, WorkerLinesNameOnlyKnownWorkers)
{
    WorkerStatistics figures;
    figures.insert(u"w1"_s, QList<qint64>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3});
    // Parentheses matter here: they make twelve entries of 5, while braces would make a list of
    // the two numbers 12 and 5. No Worker has the id "gone", so none of these figures may appear
    // in the text.
    figures.insert(u"gone"_s, QList<qint64>(12, 5));
    StatisticDocument document;
    document.workerStatistics = figures;
    StatisticsState state{.statisticDocument = document};
    Worker known;
    known.id = u"w1"_s;
    known.firstName = u"Ada"_s;
    known.lastName = u"Muster"_s;
    EXPECT_EQ(statisticsValueText(state, StatisticsCategory::workerStatistics, {known}),
              u"Ada Muster: 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3 \n"_s);
}

TEST(StatisticsValueTextTest, TheMostCommonFaultIsNamedOnlyOnceItWasUsed)
{
    Error fault;
    fault.name = u"Display defekt"_s;
    StatisticsState state{.statisticDocument = StatisticDocument{}, .mostUsedError = fault};
    // The fault already has a name, but timesUsed is still at its default, so there is no text.
    // Raising it to 3 is the only change before the second check.
    EXPECT_EQ(statisticsValueText(state, StatisticsCategory::mostCommonError, {}), std::nullopt);
    state.mostUsedError->timesUsed = 3;
    EXPECT_EQ(statisticsValueText(state, StatisticsCategory::mostCommonError, {}), u"Wert: Display defekt"_s);
}

TEST_F(StatisticsPageTest, RecalculatingThePostcodeOfAShopWithoutPostcodesStoresNone)
{
    // A figure from earlier times that no customer supports any more.
    AppwriteStatisticsRepository statistics(scope());
    // Stored before the page opens, so that the first load already brings 99999 and the later
    // empty line can only come from the recalculation.
    await(statistics.setStatisticsValue(StatisticsCategory::mostCommonPlz, Json("99999")));
    StatisticsScreen *page = openPage();
    ASSERT_EQ(page->valueLine(StatisticsCategory::mostCommonPlz), u"Wert:  99999"_s);

    // The status is loaded before the click as well, so waiting for that alone would end at once.
    // The subscription remembers that saved was passed, even if the bloc has moved on to loaded by
    // the next poll.
    bool savedSeen = false;
    m_bloc->subscribe(page, [&savedSeen](const StatisticsState &, const StatisticsState &next) {
        savedSeen = savedSeen || next.status == StatisticsStatus::saved;
    });
    QTest::mouseClick(page->recalculateButton(StatisticsCategory::mostCommonPlz), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return savedSeen && m_bloc->state().status == StatisticsStatus::loaded; }));
    EXPECT_EQ(m_bloc->state().message, std::nullopt);
    EXPECT_EQ(page->valueLine(StatisticsCategory::mostCommonPlz), u"Wert:  "_s);
    // Read through a separate repository, so this checks the stored document and not the bloc's
    // own state.
    EXPECT_EQ(await(statistics.loadStatisticDocument()).mostCommonPlz, QString());
}

// A statistics backend that refuses every recalculation, to see the page keep its figures.
class RefusingStatistics : public AppwriteStatisticsRepository
{
public:
    using AppwriteStatisticsRepository::AppwriteStatisticsRepository;
    // Only the recalculation is replaced; loading still goes to the server, so the page has
    // figures to keep.
    QCoro::Task<void> recalculateStatistics(StatisticsCategory) override
    {
        throw std::runtime_error("backend down");
        // Never reached, but it makes the function a coroutine: the exception is then held in the
        // task and thrown where the task is awaited, not at the call.
        co_return;
    }
};

TEST_F(StatisticsPageTest, AFailedRecalculationKeepsTheShownFigures)
{
    auto refusing = std::make_shared<RefusingStatistics>(scope());
    m_bloc = std::make_shared<StatisticsBloc>(std::make_shared<AppwriteDeviceRepository>(scope()),
                                              std::make_shared<AppwriteErrorRepository>(scope()), refusing);
    m_bloc->add(statistics::LoadStatistics{});
    auto *page = new StatisticsScreen(m_bloc, {});
    m_stack.push(page);
    // The document must be there before the failure, otherwise there would be nothing for the page
    // to keep.
    ASSERT_TRUE(waitUntil([this] { return m_bloc->state().statisticDocument.has_value(); }));
    m_bloc->add(statistics::RecalculateCategory{StatisticsCategory::newJobs});
    ASSERT_TRUE(waitUntil([this] { return m_bloc->state().status == StatisticsStatus::error; }));
    EXPECT_EQ(m_bloc->state().message, statistics_texts::kRecalculateFailed);
    EXPECT_TRUE(m_bloc->state().statisticDocument.has_value());
    // The button has to come back after the error, so that the user can try again.
    EXPECT_TRUE(page->recalculateButton(StatisticsCategory::newJobs)->isActive());
}

} // namespace
