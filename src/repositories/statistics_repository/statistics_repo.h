#pragma once

#include "core/utils/json.h"
#include "repositories/common/record_stream.h"
#include "repositories/statistics_repository/models/statistic_document.h"

#include <QDate>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// Several figures changed by one record's save. Each year's document takes them in one change where the
// backend allows it.
struct StatisticsChanges
{
    std::optional<QString> workerInRepair{}; // one more job taken into repair this month by this worker
    qint64 newJobs = 0; // added to the month of `newJobsDate` (none: today)
    std::optional<QDate> newJobsDate{};
    std::optional<qint64> warningParts{}; // the figure as it now is

    bool isEmpty() const { return !workerInRepair && newJobs == 0 && !warningParts; }
};

// Every message of the statistics collection: the document (of any year), or none when unreadable.
using StatisticsStream = RecordStream<StatisticDocument>;

// The shop's running figures: one document per calendar year and two counters on the store document.
// Changes take the date of the record they come from (none: today); a change for a record of another
// year lands in that year's document, never in the current one. Every change is a conditional update, so
// two devices changing the same figure at once both count.
class StatisticsRepository
{
public:
    virtual ~StatisticsRepository() = default;

    // The current year's document, created on the first load of a year. With a category and no fresh cached
    // id, only that key is read. Figures a failed save left owed a recount are counted anew first
    // (figure_recounts.h).
    virtual QCoro::Task<StatisticDocument> loadStatisticDocument(std::optional<StatisticsCategory> category = {}) = 0;
    // Writes one value as it is; for workerStatistics the JSON text of the map.
    virtual QCoro::Task<void> setStatisticsValue(StatisticsCategory category, Json value) = 0;
    // Integer categories only (std::invalid_argument otherwise).
    virtual QCoro::Task<void> incrementStatisticsValue(StatisticsCategory category, qint64 step = 1,
                                                       std::optional<QDate> date = {}) = 0;
    virtual QCoro::Task<void> decrementStatisticsValue(StatisticsCategory category, std::optional<QDate> date = {}) = 0;
    // Real categories only (std::invalid_argument otherwise).
    virtual QCoro::Task<void> incrementDoubleStatisticsValue(StatisticsCategory category, double amount,
                                                             std::optional<QDate> date = {}) = 0;
    // Always the current month.
    virtual QCoro::Task<void> decrementDoubleStatisticsValue(StatisticsCategory category, double amount) = 0;
    // One more job taken into repair this month by the worker `key`; the category is not looked at.
    virtual QCoro::Task<void> incrementStatisticsKeyValue(StatisticsCategory category, QString key) = 0;
    // The changes one after the other; a backend that can do them in one change of each year's document
    // does so. Stops at the first failure.
    virtual QCoro::Task<void> changeStatistics(StatisticsChanges changes)
    {
        if (changes.workerInRepair)
            co_await incrementStatisticsKeyValue(StatisticsCategory::workerStatistics, *changes.workerInRepair);
        if (changes.newJobs != 0)
            co_await incrementStatisticsValue(StatisticsCategory::newJobs, changes.newJobs, changes.newJobsDate);
        if (changes.warningParts)
            co_await setStatisticsValue(StatisticsCategory::warningParts, Json(*changes.warningParts));
    }

    // Recomputes a category from the records and writes it.
    virtual QCoro::Task<void> recalculateStatistics(StatisticsCategory category) = 0;
    // newCustomers or newJobs: the records created in each month of the current year.
    virtual QCoro::Task<QList<qint64>> getMonthlyCountsOfCollection(StatisticsCategory category) = 0;

    virtual StatisticsStream *statistics() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
