/*
 * Keeps a note per store, in the preferences, of the figures that need counting anew, and has a
 * repository count them. owedWhenFailed adds categories when a change throws; recountOwed goes
 * through the note and strikes out each category whose recount succeeded. The note is a list of
 * category keys that is read, edited and written back whole, with nothing held in memory between
 * calls.
 */
#include "repositories/statistics_repository/figure_recounts.h"

#include "core/logger.h"
#include "core/preferences.h"
#include "repositories/common/awaiting.h"

#include <exception>

namespace corvalind {

namespace {

QString recountKey(const QString &storeId) { return QStringLiteral("corvalindRecount_") + storeId; }

QStringList owedKeys(const QString &storeId) { return Preferences::stringListValue(recountKey(storeId)); }

void keepOwedKeys(const QString &storeId, const QStringList &keys)
{
    if (keys.isEmpty())
        Preferences::remove(recountKey(storeId));
    else
        Preferences::setStringList(recountKey(storeId), keys);
}

void forgetOwed(const QString &storeId, StatisticsCategory category)
{
    // Read afresh, because a change that failed during the recount may have added a key meanwhile.
    QStringList keys = owedKeys(storeId);
    keys.removeAll(statisticsCategoryKey(category));
    keepOwedKeys(storeId, keys);
}

} // namespace

void oweRecount(const QString &storeId, const QList<StatisticsCategory> &categories)
{
    QStringList keys = owedKeys(storeId);
    for (StatisticsCategory category : categories) {
        const QString key = statisticsCategoryKey(category);
        if (!keys.contains(key))
            keys << key;
    }
    keepOwedKeys(storeId, keys);
}

QList<StatisticsCategory> owedRecounts(const QString &storeId)
{
    QList<StatisticsCategory> categories;
    for (const QString &key : owedKeys(storeId)) {
        // A key that names no category is passed over here but stays in the note.
        if (const std::optional<StatisticsCategory> category = statisticsCategoryFromKey(key))
            categories << *category;
    }
    return categories;
}

QCoro::Task<void> owedWhenFailed(QCoro::Task<void> change, QString storeId, QList<StatisticsCategory> categories)
{
    std::exception_ptr failure;
    try {
        co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    oweRecount(storeId, categories);
    // The caller gets the original exception, as if the change had run unwrapped.
    std::rethrow_exception(failure);
}

QCoro::Task<void> owedWhenFailed(QCoro::Task<void> change, const QString &storeId, StatisticsCategory category)
{
    // The store id is copied into the other overload's frame, so the caller's string need not
    // outlive this call.
    return owedWhenFailed(std::move(change), storeId, QList<StatisticsCategory>{category});
}

QCoro::Task<void> recountOwed(StatisticsRepository *statistics, QString storeId)
{
    if (storeId.isEmpty())
        co_return;
    // Loops over a copy, so forgetOwed can edit the note meanwhile. A category noted during the
    // loop waits for the next call.
    for (StatisticsCategory category : owedRecounts(storeId)) {
        const QString context = QStringLiteral("Statistik \"") + statisticsCategoryKey(category) +
            QStringLiteral("\" nicht neu gezählt: ");
        if (co_await logged(statistics->recalculateStatistics(category), context))
            forgetOwed(storeId, category);
    }
}

QList<StatisticsCategory> categoriesOf(const StatisticsChanges &changes)
{
    QList<StatisticsCategory> categories;
    // These conditions mirror those of changeStatistics. A new kind of change needs its line in
    // both, or its failure would leave no recount owed.
    if (changes.workerInRepair)
        categories << StatisticsCategory::workerStatistics;
    if (changes.newJobs != 0)
        categories << StatisticsCategory::newJobs;
    if (changes.warningParts)
        categories << StatisticsCategory::warningParts;
    return categories;
}

} // namespace corvalind
