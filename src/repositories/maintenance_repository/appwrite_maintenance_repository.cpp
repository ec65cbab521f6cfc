#include "repositories/maintenance_repository/appwrite_maintenance_repository.h"

#include "core/utils/clock.h"
#include "core/utils/maintenance_dates.h"
#include "repositories/common/search_terms.h"

namespace corvalind {

using appwrite::Query;

QStringList maintenanceSearchTerms(const QString &text)
{
    QStringList terms;
    for (const QString &piece : searchPieces(text)) {
        terms << Query::or_({Query::contains(QStringLiteral("customerSummary"), piece),
                             Query::contains(QStringLiteral("deviceSummary"), piece)});
    }
    return withoutEmptyTerms(terms);
}

QCoro::Task<Maintenance> AppwriteMaintenanceRepository::createMaintenance(Maintenance maintenance)
{
    requireStorableMaintenance(maintenance);
    co_return co_await createRecord(maintenance.withDerivedDates());
}

QCoro::Task<Maintenance> AppwriteMaintenanceRepository::updateMaintenance(Maintenance maintenance)
{
    requireStorableMaintenance(maintenance);
    co_return co_await updateRecord(maintenance.withDerivedDates());
}

QCoro::Task<void> AppwriteMaintenanceRepository::deleteMaintenance(Maintenance maintenance)
{
    co_await deleteRecord(maintenance.id);
}

QCoro::Task<AppwriteMaintenanceRepository::Page> AppwriteMaintenanceRepository::queryMaintenances(QString text,
                                                                                                  PageStart start)
{
    co_return co_await pageOf(std::move(start), {}, maintenanceSearchTerms(text));
}

QCoro::Task<CsvRows> AppwriteMaintenanceRepository::generateCsvRows()
{
    co_return Maintenance::toCsvRows(co_await listAllMaintenances());
}

QCoro::Task<void> AppwriteMaintenanceRepository::executedMaintenance(QString id)
{
    const Maintenance stored = co_await getRecord(std::move(id));
    // A stored interval below one day cannot give a next date; the job that executed it must not fail
    // silently on it either, so the user learns why the maintenance did not move.
    requireValidMaintenanceInterval(stored.repeatTime);
    const QDateTime now = Clock::nowUtc();
    // Built outside the co_await: GCC 12 destroys the temporaries of a braced aggregate inside one twice.
    Maintenance executed = stored.copyWith(
        {.lastMaintenance = now, .nextMaintenance = calculateNextMaintenanceDate(now, now, stored.repeatTime)});
    co_await updateMaintenance(std::move(executed));
}

} // namespace corvalind
