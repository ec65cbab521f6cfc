#pragma once

#include "components/custom_data_table.h"
#include "features/loaners/blocs/loaner_bloc.h"
#include "features/loaners/screens/add_loaner_screen.h"
#include "features/shell/blocs/route_hooks.h"
#include "repositories/device_repository/device_repo.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

struct LoanersScreenInputs
{
    DataTableEnvironment environment{};
    // The serial column reads "IMEI / SN" while the shop shows IMEIs.
    bool showIMEI = false;
    // The device catalogue the editor chooses from.
    std::shared_ptr<DeviceRepository> devices{};
    // Opens the job a loaner is out for; empty while the job editor is not part of the application.
    RouteToJob routeToJob{};
    // What the editor page needs besides its state holder.
    AddLoanerScreenInputs editor{};
};

// The shop's loaner devices: name, model, serial and the job each is out for, with search, paging, export and
// the editor.
class LoanersScreen : public QWidget
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    LoanersScreen(std::shared_ptr<LoanerBloc> bloc, LoanersScreenInputs inputs, QWidget *parent = nullptr);
    ~LoanersScreen() override;

    CustomDataTable *table() const { return m_table; }

    // Opens the editor for the loaner (a new one when none) and reloads the first page when it closes.
    QCoro::Task<> openLoaner(std::optional<Loaner> loaner);

private:
    void render(const LoanerState &state);
    void listen(const LoanerState &state);
    DataTableOptions tableOptions();
    QList<DataCell> cells(const Loaner &loaner);

    std::shared_ptr<LoanerBloc> m_bloc;
    LoanersScreenInputs m_inputs;
    CustomDataTable *m_table;
};

} // namespace corvalind
