#pragma once

#include "features/shell/blocs/record_list/record_list_bloc.h"
#include "repositories/maintenance_repository/maintenance_repo.h"

#include <QDateTime>

#include <memory>
#include <variant>

namespace corvalind {

using MaintenanceState = RecordListState<Maintenance>;
using MaintenanceStatus = RecordListStatus;

namespace maintenance_list {
struct MaintenanceSubscribe
{ };
// A page: a turn from the page shown, else the offset (absent: the first page), absent query keeps the page's search.
struct LoadMaintenance
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
};
struct ExportCsvMaintenance
{ };
} // namespace maintenance_list

using MaintenanceEvent = std::variant<maintenance_list::MaintenanceSubscribe, maintenance_list::LoadMaintenance,
                                      maintenance_list::ExportCsvMaintenance>;

// The list of the shop's recurring maintenances ("Wartungen"), soonest due first.
class MaintenanceBloc : public RecordListBloc<MaintenanceEvent, Maintenance>
{
public:
    explicit MaintenanceBloc(std::shared_ptr<MaintenanceRepository> maintenances);

private:
    void onSubscribe(const maintenance_list::MaintenanceSubscribe &event);
    QCoro::Task<> onLoad(maintenance_list::LoadMaintenance event);
    QCoro::Task<> onExport(maintenance_list::ExportCsvMaintenance event);

    std::shared_ptr<MaintenanceRepository> m_maintenances;
};

// How soon a maintenance falls due, in whole days of 24 hours counted toward zero: fewer than 7 (overdue ones
// included) is due now, 7 to 13 is due soon.
enum class MaintenanceUrgency { dueNow, dueSoon, later };
MaintenanceUrgency maintenanceUrgency(const QDateTime &nextMaintenance, const QDateTime &now);

} // namespace corvalind
