#pragma once

#include "components/custom_data_table.h"
#include "features/workers/blocs/add_worker_bloc.h"
#include "features/workers/blocs/worker_bloc.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

struct WorkersScreenInputs
{
    DataTableEnvironment environment{};
    // The signed-in user and the loaded shop, read whenever the page needs them.
    std::function<MyUser()> user{};
    std::function<Store()> store{};
    std::shared_ptr<AppwriteStatusRepository> statuses{};
    // After a saved worker: the shop-wide staff list follows.
    std::function<void()> workersChanged{};
};

// The shop's staff in one table with each worker's branch, and the editor for a new or an existing worker.
class WorkersScreen : public QWidget
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    WorkersScreen(std::shared_ptr<WorkerBloc> bloc, WorkersScreenInputs inputs, QWidget *parent = nullptr);
    ~WorkersScreen() override;

    CustomDataTable *table() const { return m_table; }
    // Opens the editor (a new worker when none) and reloads branches and staff when it closes.
    QCoro::Task<> openWorker(std::optional<Worker> worker);

private:
    void render(const WorkerState &state);
    void listen(const WorkerState &state);
    void reload();
    QList<DataCell> cells(const Worker &worker);
    QWidget *branchChip(const Worker &worker) const;

    std::shared_ptr<WorkerBloc> m_bloc;
    WorkersScreenInputs m_inputs;
    CustomDataTable *m_table;
};

} // namespace corvalind
