/*
 * Drives the list of processes and the editor for a single one, both on the same kind of
 * repository. The list bloc hands its base class small callbacks for fetching a page and making
 * the CSV rows, and reloads when the repository reports a change. The editor bloc answers a save
 * or delete with a loading state, followed by one state for success or failure.
 */
#include "features/customers/blocs/process_bloc.h"

#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

ProcessBloc::ProcessBloc(std::shared_ptr<AppwriteProcessRepository> processes)
    : RecordListBloc({.plural = u"Auftragsabwicklungen"_s,
                      .loadLog = u"Fehler beim Laden der Auftragsabwicklungen "_s,
                      .exportLog = u"Fehler beim Exportieren der Abwicklungen "_s})
    , m_processes(std::move(processes))
{
    on(&ProcessBloc::onSubscribe);
    on(&ProcessBloc::onLoad);
    on(&ProcessBloc::onExport);
}

void ProcessBloc::onSubscribe(const process_list::ProcessSubscribe &)
{
    // A reported change reloads the page shown with its current search, so the user keeps their
    // place. The cancel callback holds its own share of the repository and does not need the bloc.
    follow(
        m_processes->process(), [processes = m_processes] { processes->cancelSubscription(); },
        [this] { add(process_list::LoadProcess{.turn = PageTurn::again, .query = state().query}); });
}

QCoro::Task<> ProcessBloc::onLoad(process_list::LoadProcess event)
{
    // An empty search text takes the plain listing, anything else the query. The callback owns a
    // share of the repository, so it does not depend on this object while the fetch runs.
    Fetch fetch = [processes = m_processes](PageStart start, QString query, NoListFilter) {
        if (query.isEmpty())
            return processes->listProcesses(std::move(start));
        return processes->queryProcesses(std::move(query), std::move(start));
    };
    // A named request: a braced temporary inside the awaited call is destroyed twice by our compiler.
    LoadRequest request{.offset = event.offset, .turn = event.turn, .query = event.query};
    co_await load(std::move(request), std::move(fetch));
}

QCoro::Task<> ProcessBloc::onExport(process_list::ExportCsvProcess)
{
    ExportRows rows = [processes = m_processes] { return processes->generateCsvRows(); };
    co_await exportCsv(std::move(rows));
}

// The process is copied into the state rather than moved, because the next initializer still reads
// it. Without a process the default switch starts as off.
AddProcessBloc::AddProcessBloc(std::shared_ptr<AppwriteProcessRepository> processes, std::optional<Process> process)
    : Bloc(AddProcessState{.process = process, .main = process && process->main})
    , m_processes(std::move(processes))
{
    on(&AddProcessBloc::onAdd);
    on(&AddProcessBloc::onEdit);
    on(&AddProcessBloc::onDelete);
    on(&AddProcessBloc::onChangeMain);
}

// Creating and editing share this path and differ in the repository call alone.
QCoro::Task<> AddProcessBloc::save(Process process, bool create)
{
    AddProcessState loading = state();
    loading.status = AddProcessStatus::loading;
    emitState(loading);
    try {
        Process stored;
        if (create)
            stored = co_await m_processes->createProcess(process);
        else
            stored = co_await m_processes->updateProcess(process);
        // The state is read again after the wait, so that whatever was emitted meanwhile, such as
        // a moved default switch, is not overwritten by the copy taken before.
        AddProcessState saved = state();
        saved.status = AddProcessStatus::saved;
        // The editor goes on with the process the repository returned, not with the one sent.
        saved.process = stored;
        emitState(saved);
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Speichern einer Auftragsabwicklung "_s);
        AddProcessState failed = state();
        failed.status = AddProcessStatus::error;
        // A failure without a text for the user still sets the message, as an empty string; the
        // status is what tells that it failed.
        failed.message = text.value_or(QString());
        emitState(failed);
    }
}

QCoro::Task<> AddProcessBloc::onAdd(add_process::AddProcess event) { co_await save(std::move(event.process), true); }

QCoro::Task<> AddProcessBloc::onEdit(add_process::EditProcess event) { co_await save(std::move(event.process), false); }

QCoro::Task<> AddProcessBloc::onDelete(add_process::DeleteProcess event)
{
    AddProcessState loading = state();
    loading.status = AddProcessStatus::loading;
    emitState(loading);
    try {
        co_await m_processes->deleteProcess(event.process);
        AddProcessState deleted = state();
        deleted.status = AddProcessStatus::deleted;
        emitState(deleted);
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Löschen einer Auftragsabwicklung "_s);
        AddProcessState failed = state();
        // A status of its own lets a listener tell a failed deletion from a failed save.
        failed.status = AddProcessStatus::deleteFailed;
        failed.message = text.value_or(QString());
        emitState(failed);
    }
}

void AddProcessBloc::onChangeMain(const add_process::ChangeMain &event)
{
    // The switch changes in the state alone; the stored process keeps its value until a save
    // succeeds.
    AddProcessState changed = state();
    changed.main = event.main;
    emitState(changed);
}

} // namespace corvalind
