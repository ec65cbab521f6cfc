#pragma once

#include "components/custom_data_table.h"
#include "features/maintenance/blocs/maintenance_bloc.h"
#include "features/shell/blocs/route_hooks.h"

#include <QWidget>

#include <memory>

namespace corvalind {

struct MaintenancesScreenInputs
{
    DataTableEnvironment environment{};
    QString deviceLabel = QStringLiteral("Gerät"); // the shop's own word for "Gerät"
    // Opens the maintenance editor; empty while it is not part of the application.
    RouteToMaintenance routeToMaintenance{};
};

// The shop's maintenances by due date: customer, device, next date and cycle, the rows due within a week red and
// those of the week after amber, with search, paging, export and the editor.
class MaintenancesScreen : public QWidget
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    MaintenancesScreen(std::shared_ptr<MaintenanceBloc> bloc, MaintenancesScreenInputs inputs,
                       QWidget *parent = nullptr);
    ~MaintenancesScreen() override;

    CustomDataTable *table() const { return m_table; }

    // Opens the editor for the maintenance (a new one when none) and reloads the first page when it closes.
    QCoro::Task<> openMaintenance(std::optional<Maintenance> maintenance);

    // The row colour by the clock now: red when due within a week or overdue, amber in the week after.
    static std::optional<QColor> rowColor(const Maintenance &maintenance);

private:
    void render(const MaintenanceState &state);
    void listen(const MaintenanceState &state);
    DataTableOptions tableOptions();

    std::shared_ptr<MaintenanceBloc> m_bloc;
    MaintenancesScreenInputs m_inputs;
    CustomDataTable *m_table;
};

} // namespace corvalind
