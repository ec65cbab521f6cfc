/*
 * Runs the data migration as one chain of coroutines: onStart awaits the categories one by one,
 * then the statistics, then the call that marks the store as migrated. migrateCategory and
 * recalculateStatistics put their own failure into the state and return false, so onStart simply
 * ends when it gets false. Between these stages onStart asks isClosed and returns without emitting
 * anything more once that is true. Progress and result reach the outside only as MigrationState
 * values.
 */
#include "features/migration/blocs/migration_bloc.h"

#include "bloc/bloc_support.h"
#include "features/shell/blocs/caught_failure.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QList<StatisticsCategory> kStatisticsOrder = {
    StatisticsCategory::openInvoices,           StatisticsCategory::openSum,       StatisticsCategory::sales,
    StatisticsCategory::projectedSales,         StatisticsCategory::newCustomers,  StatisticsCategory::newJobs,
    StatisticsCategory::warningParts,           StatisticsCategory::mostCommonPlz, StatisticsCategory::mostCommonError,
    StatisticsCategory::mostCommonManufacturer, StatisticsCategory::customerCount, StatisticsCategory::supplierCount,
    StatisticsCategory::workerStatistics};

QString migratingText(const QString &category) { return u"Migrieren von "_s + category + u"..."_s; }

QString failedText(const QString &category, const QString &reason)
{
    return u"Migrieren von "_s + category + u" fehlgeschlagen:\n"_s + reason;
}

} // namespace

MigrationBloc::MigrationBloc(std::shared_ptr<MigrationRepository> migration,
                             std::shared_ptr<StatisticsRepository> statistics)
    : Bloc(MigrationState{})
    , m_migration(std::move(migration))
    , m_statistics(std::move(statistics))
{
    on(&MigrationBloc::onStart);
}

QCoro::Task<> MigrationBloc::onStart(migration::StartMigration)
{
    // fail() emits a state with both flags false, so a start after a failure passes this guard,
    // while one during a run or after success is dropped.
    if (state().isRunning || state().isDone)
        co_return;
    // isRunning is set before the first co_await, so a second start event handled while this run
    // is suspended stops at the guard above.
    emitState(MigrationState{.isRunning = true});
    for (const QString &category : migration_texts::kCategories) {
        // A closed dialog stops the run before the next category.
        if (isClosed())
            co_return;
        const bool migrated = co_await migrateCategory(category);
        if (!migrated)
            co_return;
    }
    // The check in the loop runs ahead of a category, so a close during the last one is noticed
    // only here.
    if (isClosed())
        co_return;
    const bool recalculated = co_await recalculateStatistics();
    if (!recalculated || isClosed())
        co_return;
    try {
        co_await m_migration->markMigrated();
    } catch (...) {
        const QString reason =
            caughtUserMessage(u"Error marking the store as migrated "_s).value_or(migration_texts::kUnknownFailure);
        fail(u"Die Migration konnte nicht als abgeschlossen gespeichert werden ("_s + reason + u")"_s);
        co_return;
    }
    emitState(MigrationState{.isDone = true});
}

// Taken by value, so the text stays in the coroutine's frame across the three awaits.
QCoro::Task<bool> MigrationBloc::migrateCategory(QString category)
{
    progress(migratingText(category));
    QString executionId;
    std::optional<QString> errors;
    try {
        executionId = co_await m_migration->startMigration(category);
        co_await m_migration->awaitRun(executionId);
        errors = co_await m_migration->runErrors(executionId);
    } catch (...) {
        const QString reason =
            caughtUserMessage(u"Error migrating "_s + category + u" "_s).value_or(migration_texts::kUnknownFailure);
        fail(failedText(category, reason));
        co_return false;
    }
    // Only a present but empty error text means success. No value at all is a failure shown as
    // kUnknownFailure, and a text such as "x" for "Teilen" becomes "Migrieren von Teilen
    // fehlgeschlagen:", a line break and "x".
    if (errors && errors->isEmpty())
        co_return true;
    logBlocError(u"Error migrating "_s + category + u" in "_s + executionId + u" ("_s +
                 errors.value_or(u"undefined"_s) + u")"_s);
    fail(failedText(category, errors.value_or(migration_texts::kUnknownFailure)));
    co_return false;
}

QCoro::Task<bool> MigrationBloc::recalculateStatistics()
{
    progress(migration_texts::kStatistics);
    for (const StatisticsCategory category : kStatisticsOrder) {
        // The first category that throws ends the whole step, so the later ones are not recomputed
        // and onStart never reaches markMigrated.
        try {
            co_await m_statistics->recalculateStatistics(category);
        } catch (...) {
            const QString reason = caughtUserMessage(u"Error recalculating statistics for StatisticsCategory."_s +
                                                     statisticsCategoryKey(category) + u" "_s)
                                       .value_or(migration_texts::kUnknownFailure);
            fail(u"Neu berechnung der Statistiken fehlgeschlagen ("_s + reason + u")"_s);
            co_return false;
        }
    }
    co_return true;
}

void MigrationBloc::progress(const QString &statusText)
{
    emitState(MigrationState{.isRunning = true, .statusText = statusText});
}

void MigrationBloc::fail(const QString &statusText)
{
    // Builds a fresh state rather than changing the current one: isRunning falls back to false,
    // which lets the user start again.
    emitState(MigrationState{.hasError = true, .statusText = statusText});
}

} // namespace corvalind
