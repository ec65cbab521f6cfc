#pragma once

#include "bloc/bloc.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/worker_repository/worker_repo.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class WorkerStatus { loading, loaded, error };

// The shop's whole staff (the user-management function lists it at once, so one page holds every worker)
// and the first page of branches, to show each worker's branch.
struct WorkerState
{
    WorkerStatus status = WorkerStatus::loading;
    std::optional<QList<Worker>> data{};
    int totalDocumentCount = 0;
    int offset = 0;
    std::optional<QString> query{};
    std::optional<QList<Branch>> branches{};
    std::optional<QString> message{};

    bool operator==(const WorkerState &) const = default;
};

namespace worker_list {
struct LoadBranchesWorker
{ };
struct LoadWorker
{
    Store store;
};
} // namespace worker_list

using WorkerEvent = std::variant<worker_list::LoadBranchesWorker, worker_list::LoadWorker>;

// The first branch, in list order, whose workers include the worker; none for a new worker.
std::optional<Branch> branchOfWorker(const std::optional<QList<Branch>> &branches, const QString &workerId);

// The staff list. A refused or failed list is an error with its text, never an empty staff; the rows of the
// previous load stay.
class WorkerBloc : public Bloc<WorkerEvent, WorkerState>
{
public:
    WorkerBloc(std::shared_ptr<AppwriteBranchRepository> branches, std::shared_ptr<WorkerRepository> workers);

    const std::shared_ptr<AppwriteBranchRepository> &branchRepository() const { return m_branches; }
    const std::shared_ptr<WorkerRepository> &workerRepository() const { return m_workers; }

private:
    QCoro::Task<> onLoadBranches(worker_list::LoadBranchesWorker event);
    QCoro::Task<> onLoadWorkers(worker_list::LoadWorker event);

    std::shared_ptr<AppwriteBranchRepository> m_branches;
    std::shared_ptr<WorkerRepository> m_workers;
};

namespace worker_texts {
inline const QString kBranchesNotLoaded = QStringLiteral("Filialen konnten nicht geladen werden");
inline const QString kWorkersNotLoaded = QStringLiteral("Mitarbeiter konnten nicht geladen werden");
} // namespace worker_texts

} // namespace corvalind
