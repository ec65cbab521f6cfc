/*
 * Feeds the maintenance list by handing callables to the shared list base. Subscribing makes each
 * reported change ask for the shown page again under the current search; loading and exporting
 * pass the repository call that yields the rows, while paging stays with the base. A separate
 * function sorts due dates by urgency.
 */
#include "features/maintenance/blocs/maintenance_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

MaintenanceUrgency maintenanceUrgency(const QDateTime &nextMaintenance, const QDateTime &now)
{
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    const qint64 days = now.msecsTo(nextMaintenance) / kDayMs; // C++ division drops the fraction toward zero
    // Due in 6 days 23 hours counts as 6 and is dueNow, exactly 7 days is dueSoon, 14 is later. An
    // invalid date makes msecsTo() return 0, so it counts as dueNow.
    if (days < 7)
        return MaintenanceUrgency::dueNow;
    if (days < 14)
        return MaintenanceUrgency::dueSoon;
    return MaintenanceUrgency::later;
}

MaintenanceBloc::MaintenanceBloc(std::shared_ptr<MaintenanceRepository> maintenances)
    : RecordListBloc({.plural = u"Wartungen"_s,
                      .loadLog = u"Fehler beim Laden der Wartungen "_s,
                      .exportLog = u"Fehler beim Exportieren der Wartungen "_s})
    , m_maintenances(std::move(maintenances))
{
    on(&MaintenanceBloc::onSubscribe);
    on(&MaintenanceBloc::onLoad);
    on(&MaintenanceBloc::onExport);
}

void MaintenanceBloc::onSubscribe(const maintenance_list::MaintenanceSubscribe &)
{
    follow(
        m_maintenances->maintenance(), [maintenances = m_maintenances] { maintenances->cancelSubscription(); },
        [this] { add(maintenance_list::LoadMaintenance{.turn = PageTurn::again, .query = state().query}); });
}

QCoro::Task<> MaintenanceBloc::onLoad(maintenance_list::LoadMaintenance event)
{
    // The callables hold the repository itself, not the bloc, so they keep it alive while a fetch
    // runs.
    Fetch fetch = [maintenances = m_maintenances](PageStart start, QString query, NoListFilter) {
        if (query.isEmpty())
            return maintenances->listMaintenances(std::move(start));
        return maintenances->queryMaintenances(std::move(query), std::move(start));
    };
    LoadRequest request{.offset = event.offset, .turn = event.turn, .query = event.query};
    co_await load(std::move(request), std::move(fetch));
}

QCoro::Task<> MaintenanceBloc::onExport(maintenance_list::ExportCsvMaintenance)
{
    ExportRows rows = [maintenances = m_maintenances] { return maintenances->generateCsvRows(); };
    co_await exportCsv(std::move(rows));
}

} // namespace corvalind
