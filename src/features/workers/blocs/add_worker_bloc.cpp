/*
 * Holds the state of the worker editor and carries out its loads and writes. Handlers for the
 * picture, the branch, the administrator box and the blocked statuses change only the state;
 * onAdd() and onEdit() later read these pending choices from it and send them to the worker
 * repository. Both writes emit loading first and end in emitSaved() or in a failure state. After a
 * failed create, onAdd() looks for an account that was made anyway, so that the next save becomes
 * an edit.
 */
#include "features/workers/blocs/add_worker_bloc.h"

#include "core/cache.h"
#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/editor_state.h"
#include "repositories/store_repository/appwrite_store_repository.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// An entry in the cached picture map takes precedence over the picture stored in the worker.
// Without a cached map an empty one is used, and a new worker has no picture.
std::optional<QByteArray> cachedPicture(const std::optional<Worker> &worker)
{
    if (!worker)
        return std::nullopt;
    const ProfilePictures pictures =
        cache().get<ProfilePictures>(cache_keys::profilePictures).value_or(ProfilePictures{});
    if (pictures.contains(worker->id))
        return pictures.value(worker->id);
    return worker->profilePicture;
}

} // namespace

QString add_worker_texts::imageUnusable(const QString &detail)
{
    return u"Ausgewähltes Bild kann nicht verwendet werden ("_s + detail + u')';
}

// The base class is initialised first, so the starting state copies what it needs from the inputs
// before the repositories are moved out of them.
AddWorkerBloc::AddWorkerBloc(AddWorkerInputs inputs)
    : Bloc(AddWorkerState{.user = inputs.user,
                          .worker = inputs.worker,
                          .admin = inputs.worker && inputs.worker->admin,
                          .blockedStatuses = inputs.worker ? inputs.worker->blockedStatuses : QList<qint64>(),
                          .branch = inputs.branch,
                          .image = cachedPicture(inputs.worker)})
    , m_branches(std::move(inputs.branches))
    , m_statuses(std::move(inputs.statuses))
    , m_workers(std::move(inputs.workers))
{
    on(&AddWorkerBloc::onLoadStatuses);
    on(&AddWorkerBloc::onUpload);
    on(&AddWorkerBloc::onRemove);
    on(&AddWorkerBloc::onDataChanged);
    on(&AddWorkerBloc::onToggle);
    on(&AddWorkerBloc::onAdd);
    on(&AddWorkerBloc::onEdit);
    on(&AddWorkerBloc::onDelete);
}

void AddWorkerBloc::emitFailure(std::optional<QString> message, bool messageOverride)
{
    emitState(withEditorFailure(state(), std::move(message), messageOverride));
}

QCoro::Task<> AddWorkerBloc::onLoadStatuses(add_worker::LoadStatusForWorker)
{
    emitState(withEditorStatus(state(), AddWorkerStatus::loading));
    try {
        QList<Status> statuses = co_await m_statuses->listAllStatus();
        // Built from the state as it is after the wait, so a box ticked or a picture chosen during
        // the load is not overwritten.
        AddWorkerState loaded = withEditorStatus(state(), AddWorkerStatus::loaded);
        loaded.statuses = std::move(statuses);
        emitState(std::move(loaded));
    } catch (...) {
        // The returned text is dropped here, as the notice uses the fixed message below.
        caughtUserMessage(u"Fehler beim Laden der Status "_s);
        emitFailure(add_worker_texts::kStatusesNotLoaded, true);
    }
}

void AddWorkerBloc::onUpload(const add_worker::UploadProfilePicture &event)
{
    QFile file(event.path);
    // A file that cannot be opened ends here with the system's reason in the notice, before the
    // picture fields are assigned.
    if (!file.open(QIODevice::ReadOnly)) {
        emitFailure(add_worker_texts::imageUnusable(file.errorString()), true);
        return;
    }
    AddWorkerState loaded = withEditorStatus(state(), AddWorkerStatus::loaded);
    loaded.image = file.readAll();
    // At most one of the two flags is set: choosing a picture cancels a pending removal, and
    // onRemove() does the reverse.
    loaded.changedImage = true;
    loaded.removedImage = false;
    emitState(std::move(loaded));
}

// Marks the picture as removed in the state only; the repository learns of it when onEdit() passes
// removedImage on.
void AddWorkerBloc::onRemove(const add_worker::RemoveProfilePicture &)
{
    AddWorkerState removed = state();
    removed.image = std::nullopt;
    removed.changedImage = false;
    removed.removedImage = true;
    removed.messageOverride = false;
    emitState(std::move(removed));
}

void AddWorkerBloc::onDataChanged(const add_worker::DataChanged &event)
{
    AddWorkerState changed = withEditorStatus(state(), AddWorkerStatus::loaded);
    // The branch is replaced even when the event has none, whereas the administrator flag is kept
    // when absent. A sender that changes only the flag must therefore pass the current branch
    // along.
    changed.branch = event.branch;
    if (event.admin)
        changed.admin = *event.admin;
    emitState(std::move(changed));
}

void AddWorkerBloc::onToggle(const add_worker::ToggleBlockedStatus &event)
{
    // Statuses are identified by their index. From {3, 5}, toggling 3 gives {5}, and toggling it
    // again appends it, giving {5, 3}; removeAll() also clears duplicates.
    AddWorkerState toggled = state();
    if (toggled.blockedStatuses.contains(event.status.index))
        toggled.blockedStatuses.removeAll(event.status.index);
    else
        toggled.blockedStatuses.append(event.status.index);
    toggled.messageOverride = false;
    emitState(std::move(toggled));
}

void AddWorkerBloc::emitSaved(Worker worker)
{
    AddWorkerState saved = withEditorStatus(state(), AddWorkerStatus::saved);
    // With the stored worker in the state, the editor's next save is an edit rather than a second
    // create.
    saved.worker = std::move(worker);
    saved.changedImage = false;
    saved.removedImage = false;
    saved.message = std::nullopt;
    emitState(std::move(saved));
}

// The parameters are taken by value because the coroutine still needs them after its wait. The
// first worker with the same address wins, ignoring case and blanks around the typed address.
QCoro::Task<std::optional<Worker>> AddWorkerBloc::createdEarlier(Store store, QString email)
{
    try {
        const auto [count, workers] = co_await m_workers->listWorkers(std::move(store));
        for (const Worker &worker : workers) {
            if (worker.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0)
                co_return worker;
        }
    } catch (...) {
        // A failed lookup counts as nothing found, so the caller still reports the error of the
        // create itself.
        caughtUserMessage(u"Fehler beim Prüfen eines angelegten Mitarbeiters "_s);
    }
    co_return std::nullopt;
}

QCoro::Task<> AddWorkerBloc::onAdd(add_worker::AddWorker event)
{
    emitState(withEditorStatus(state(), AddWorkerStatus::loading));
    // A copy, because the state can change during the waits below while this save must use one
    // consistent set of choices.
    const AddWorkerState before = stateSnapshot();
    if (!before.branch) {
        emitFailure(add_worker_texts::kNoBranch, true);
        co_return;
    }
    const QString email = event.worker.email;
    event.worker.blockedStatuses = before.blockedStatuses;
    // Filled in the handler and used after it, since C++ does not allow co_await inside a catch
    // block and the lookup has to wait.
    std::optional<QString> text;
    try {
        Worker created = co_await m_workers->createWorker(event.worker, event.password, event.store, before.branch,
                                                          before.image);
        emitSaved(std::move(created));
        co_return;
    } catch (...) {
        text = caughtUserMessage(u"Fehler beim Erstellen eines Mitarbeiters "_s);
    }
    // The account may exist although a later step failed: the editor then edits it, so saving again finishes
    // the picture and the blocked statuses instead of refusing a second account with the same address.
    std::optional<Worker> earlier = co_await createdEarlier(event.store, email);
    AddWorkerState failed = withEditorFailure(state(), text, false);
    if (earlier) {
        // The worker kept in the editor carries the statuses chosen for this attempt, not those
        // the listing returned.
        earlier->blockedStatuses = before.blockedStatuses;
        failed.worker = earlier;
    }
    emitState(std::move(failed));
}

QCoro::Task<bool> AddWorkerBloc::dropsLastAdmin(Worker worker, Store store)
{
    const AddWorkerState current = stateSnapshot();
    // No request is needed if the worker stays administrator, is someone else or had no such right
    // before. The order matters: editsSelf() is true only with a stored worker, which makes the
    // access after it valid.
    if (worker.admin || !current.editsSelf() || !current.worker->admin)
        co_return false;
    const auto [count, workers] = co_await m_workers->listWorkers(std::move(store));
    int admins = 0;
    // Counts the other administrators. If the user is the sole one the sum is 0 and the edit is
    // refused; with one colleague it is 1 and the edit goes on.
    for (const Worker &listed : workers)
        admins += listed.admin && listed.id != worker.id ? 1 : 0;
    co_return admins == 0;
}

QCoro::Task<> AddWorkerBloc::onEdit(add_worker::EditWorker event)
{
    emitState(withEditorStatus(state(), AddWorkerStatus::loading));
    const AddWorkerState before = stateSnapshot();
    if (!before.branch) {
        emitFailure(add_worker_texts::kNoBranch, true);
        co_return;
    }
    event.worker.blockedStatuses = before.blockedStatuses;
    try {
        // Checked before the write. If the listing throws, the handler below reports it and no
        // update is sent.
        if (co_await dropsLastAdmin(event.worker, event.store)) {
            emitFailure(add_worker_texts::kLastAdmin, true);
            co_return;
        }
        // Bytes are passed only for a newly chosen picture. An unchanged and a removed picture
        // both give none, and removedImage tells the two apart.
        const std::optional<QByteArray> picture = before.changedImage ? before.image : std::nullopt;
        Worker updated = co_await m_workers->updateWorker(event.worker, event.store, before.branch, before.removedImage,
                                                          event.password, picture);
        // Clears the picture from the returned worker, so the saved state cannot bring back what
        // was just removed.
        if (before.removedImage) {
            updated.profilePicture = std::nullopt;
            updated.profilePictureId = std::nullopt;
        }
        emitSaved(std::move(updated));
    } catch (...) {
        emitFailure(caughtUserMessage(u"Fehler beim Bearbeiten eines Mitarbeiters "_s));
    }
}

QCoro::Task<> AddWorkerBloc::onDelete(add_worker::DeleteWorker event)
{
    emitState(withEditorStatus(state(), AddWorkerStatus::loading));
    try {
        co_await m_workers->deleteWorker(std::move(event.worker));
    } catch (...) {
        emitFailure(caughtUserMessage(u"Fehler beim Löschen eines Mitarbeiters "_s));
    }
}

} // namespace corvalind
