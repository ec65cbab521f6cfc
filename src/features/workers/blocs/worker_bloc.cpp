/*
 * Loads the branches and the staff for the worker list into one shared state. The two loads are
 * separate events, and each handler copies the current state after its wait and replaces only its
 * own part, so neither wipes out the other's result. Staff loads can overlap, and a ticket lets
 * only the latest one report.
 */
#include "features/workers/blocs/worker_bloc.h"

#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

std::optional<Branch> branchOfWorker(const std::optional<QList<Branch>> &branches, const QString &workerId)
{
    // An absent branch list and an empty id both mean that no branch can be assigned.
    if (!branches || workerId.isEmpty())
        return std::nullopt;
    for (const Branch &branch : *branches) {
        if (branch.connectedWorkers.value_or(QStringList()).contains(workerId))
            return branch;
    }
    return std::nullopt;
}

WorkerBloc::WorkerBloc(std::shared_ptr<AppwriteBranchRepository> branches, std::shared_ptr<WorkerRepository> workers)
    : Bloc(WorkerState{})
    , m_branches(std::move(branches))
    , m_workers(std::move(workers))
{
    on(&WorkerBloc::onLoadBranches);
    on(&WorkerBloc::onLoadWorkers);
}

QCoro::Task<> WorkerBloc::onLoadBranches(worker_list::LoadBranchesWorker)
{
    WorkerState loading = state();
    loading.status = WorkerStatus::loading;
    emitState(std::move(loading));
    try {
        auto page = co_await m_branches->listBranchs();
        // The status stays: the staff load that always follows sets it.
        WorkerState loaded = state();
        loaded.branches = std::move(page.second);
        emitState(std::move(loaded));
    } catch (...) {
        caughtUserMessage(u"Fehler beim Laden der Filialen "_s);
        WorkerState failed = state();
        failed.status = WorkerStatus::error;
        failed.message = worker_texts::kBranchesNotLoaded;
        emitState(std::move(failed));
    }
}

QCoro::Task<> WorkerBloc::onLoadWorkers(worker_list::LoadWorker event)
{
    // If a second load starts before the first has answered, the first ticket is no longer the
    // latest and its late answer is dropped, whichever arrives first.
    const LoadTicket ticket = beginLoad();
    WorkerState loading = state();
    loading.status = WorkerStatus::loading;
    emitState(std::move(loading));
    try {
        auto [count, workers] = co_await m_workers->listWorkers(std::move(event.store));
        if (!isLatest(ticket))
            co_return;
        WorkerState loaded = state();
        loaded.status = WorkerStatus::loaded;
        loaded.data = std::move(workers);
        loaded.offset = 0;
        loaded.totalDocumentCount = int(count);
        loaded.message = std::nullopt;
        emitState(std::move(loaded));
    } catch (...) {
        // Called before the ticket check, so the failure of an outdated load is still handed over,
        // though it no longer changes the state.
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Laden der Mitarbeiter "_s);
        if (!isLatest(ticket))
            co_return;
        WorkerState failed = state();
        failed.status = WorkerStatus::error;
        // The fixed text stands in when the failure yields no message of its own.
        failed.message = text.value_or(worker_texts::kWorkersNotLoaded);
        emitState(std::move(failed));
    }
}

} // namespace corvalind
