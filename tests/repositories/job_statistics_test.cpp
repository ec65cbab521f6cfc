// A save's figures go into one change of each year's document: every figure lands, two devices both count,
// and a figure of another year lands in that year's document.

#include "store_fixture.h"

#include "appwrite/databases.h"
#include "core/utils/clock.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

class JobStatisticsTest : public StoreTest
{
protected:
    static QString collection() { return QString::fromLatin1(AppwriteStatisticsRepository::kCollectionId); }
    StatisticDocument current() { return await(AppwriteStatisticsRepository(scope()).loadStatisticDocument()); }
    // Zero-based index into the monthly figures: January is 0, February is 1.
    static int month() { return Clock::today().month() - 1; }
    // One save that touches three figures: a new job today, the worker's own count and the warning
    // parts.
    static StatisticsChanges saveOf(const QString &worker, qint64 warningParts)
    {
        return {.workerInRepair = worker, .newJobs = 1, .newJobsDate = Clock::today(), .warningParts = warningParts};
    }
};

TEST_F(JobStatisticsTest, TwoDevicesSavingAtOnceBothCountEveryFigure)
{
    // A second client signed in as the same owner plays the other device.
    std::unique_ptr<appwrite::Client> other = signedInClient(shop().ownerEmail, shop().ownerPassword);
    AppwriteStatisticsRepository here(scope());
    AppwriteStatisticsRepository there(scopeOf(*other));
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        // A QCoro::Task starts running when it is called, so both saves are under way before
        // either is awaited. Awaiting the first before starting the second would leave nothing to
        // collide.
        QCoro::Task<void> first = here.changeStatistics(saveOf(u"anna"_s, 2));
        QCoro::Task<void> second = there.changeStatistics(saveOf(u"ben"_s, 5));
        await(std::move(first));
        await(std::move(second));
    }
    const StatisticDocument figures = current();
    // Three rounds of two saves make 6 new jobs; a lost update would leave fewer.
    EXPECT_EQ(figures.newJobs.value(month()), 2 * kRounds);
    EXPECT_EQ(figures.workerStatistics.value(u"anna"_s).value(month()), kRounds);
    EXPECT_EQ(figures.workerStatistics.value(u"ben"_s).value(month()), kRounds);
    // Warning parts are replaced, not added up: the save that lands last leaves its 2 or 5, and
    // either order is allowed.
    EXPECT_TRUE(figures.warningParts == 2 || figures.warningParts == 5) << figures.warningParts;
}

TEST_F(JobStatisticsTest, NewJobsOfAnEarlierYearLandInThatYearsDocument)
{
    const int year = Clock::today().year();
    appwrite::Databases databases(client());
    // The three seeded months all hold 1, so a month that was counted stands out as 2.
    const Json earlier = await(databases.createDocument(shop().databaseId, collection(), u"unique()"_s,
                                                        Json{{"year", year - 1}, {"newJobs", {1, 1, 1}}}));
    StatisticsChanges changes = saveOf(u"anna"_s, 3);
    changes.newJobsDate = QDate(year - 1, 2, 14);
    await(AppwriteStatisticsRepository(scope()).changeStatistics(changes));

    const Json stored = await(databases.getDocument(shop().databaseId, collection(), jsonString(earlier, "$id")));
    EXPECT_EQ(stored["newJobs"][0], 1);
    EXPECT_EQ(stored["newJobs"][1], 2) << "February of the earlier year";
    EXPECT_EQ(stored["newJobs"][2], 1);
    const StatisticDocument figures = current();
    // This year's February stays at 0 even when the test runs in February. The worker's job and
    // the warning parts still go to the current year, whatever newJobsDate says.
    EXPECT_EQ(figures.newJobs.value(1), 0);
    EXPECT_EQ(figures.workerStatistics.value(u"anna"_s).value(month()), 1);
    EXPECT_EQ(figures.warningParts, 3);
}

} // namespace
} // namespace corvalind::testing
