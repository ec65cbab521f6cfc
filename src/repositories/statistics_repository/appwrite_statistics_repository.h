#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/store_scope.h"
#include "repositories/statistics_repository/statistics_repo.h"

#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

// The id of a year's document: fixed, so that two devices starting a year at once make one document.
QString statisticsDocumentId(int year);

class AppwriteStatisticsRepository : public StatisticsRepository
{
public:
    static constexpr const char *kCollectionId = backend_ids::collection::kStatistics;

    explicit AppwriteStatisticsRepository(ScopePtr scope);
    ~AppwriteStatisticsRepository() override;
    AppwriteStatisticsRepository(const AppwriteStatisticsRepository &) = delete;
    AppwriteStatisticsRepository &operator=(const AppwriteStatisticsRepository &) = delete;

    QCoro::Task<StatisticDocument> loadStatisticDocument(std::optional<StatisticsCategory> category = {}) override;
    QCoro::Task<void> setStatisticsValue(StatisticsCategory category, Json value) override;
    QCoro::Task<void> incrementStatisticsValue(StatisticsCategory category, qint64 step = 1,
                                               std::optional<QDate> date = {}) override;
    QCoro::Task<void> decrementStatisticsValue(StatisticsCategory category, std::optional<QDate> date = {}) override;
    QCoro::Task<void> incrementDoubleStatisticsValue(StatisticsCategory category, double amount,
                                                     std::optional<QDate> date = {}) override;
    QCoro::Task<void> decrementDoubleStatisticsValue(StatisticsCategory category, double amount) override;
    QCoro::Task<void> incrementStatisticsKeyValue(StatisticsCategory category, QString key) override;
    // One conditional change of each year's document the changes touch.
    QCoro::Task<void> changeStatistics(StatisticsChanges changes) override;

    QCoro::Task<void> recalculateStatistics(StatisticsCategory category) override;
    QCoro::Task<QList<qint64>> getMonthlyCountsOfCollection(StatisticsCategory category) override;

    StatisticsStream *statistics() override;
    void cancelSubscription() override;

private:
    using ValueChange = std::function<Json(const StatisticDocument &current)>;
    using YearChanges = std::vector<std::pair<StatisticsCategory, ValueChange>>;

    // The current year's document, as loadStatisticDocument gives it but without the owed recounts before it.
    QCoro::Task<StatisticDocument> currentDocument(std::optional<StatisticsCategory> category);
    // The year's document; for a year other than the current one only an existing document is found.
    QCoro::Task<std::optional<StatisticDocument>> locate(int year, std::optional<StatisticsCategory> category);
    QCoro::Task<void> changeYearValue(int year, StatisticsCategory category, ValueChange change);
    // Every change in one conditional update of the year's document.
    QCoro::Task<void> changeYear(int year, YearChanges changes);
    QCoro::Task<void> changeStoreCounter(StatisticsCategory category, qint64 step);
    QCoro::Task<qint64> countOf(QString collection, QStringList conditions);
    QCoro::Task<QString> mostCommonPlz();
    QCoro::Task<WorkerStatistics> workerStatistics();
    QCoro::Task<double> projectedSales();
    QCoro::Task<void> countFaultsInJobs();
    QCoro::Task<void> countManufacturersInJobs();

    ScopePtr m_scope;
    QPointer<StatisticsStream> m_stream;
};

} // namespace corvalind
