/*
 * Turns the editor's events into repository calls and new states. A handler that calls a
 * repository emits `loading` before the call, awaits the answer and then emits either a result or
 * a failure with its message. Next states are built on the latest state through `withEditorStatus`
 * or `withEditorFailure`, so the fields a handler does not touch carry over. Creating and changing
 * a place share `save`, which refuses until the device groups are there: a `ListDeviceGroups` must
 * have succeeded before the first save.
 */
#include "features/storage_places/blocs/add_storage_place_bloc.h"

#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/editor_state.h"

using namespace Qt::StringLiterals;

namespace corvalind {

QString add_storage_place_texts::deleteFailed(const std::optional<QString> &detail)
{
    return withFailureDetail(u"Beim Löschen des Lagerfachs ist ein Fehler aufgetreten"_s, detail);
}

QString add_storage_place_texts::freeFailed(const std::optional<QString> &detail)
{
    return withFailureDetail(u"Lagerfach konnte nicht geleert werden"_s, detail);
}

QStringList AddStoragePlaceState::tiles() const
{
    // A copy, so appending leaves the state alone. Catalogue A, B with B, C selected gives A, B,
    // C; without a catalogue only the selected groups come back.
    QStringList all = groups.value_or(QStringList());
    for (const QString &group : selectedGroups)
        if (!all.contains(group))
            all << group;
    return all;
}

// A given branch decides `branchId`, then the place's own branch id, then "". A place with branch
// id "b7" opened without a Branch starts with `branch` empty and `branchId` "b7", so saving it
// unchanged keeps its branch.
AddStoragePlaceBloc::AddStoragePlaceBloc(std::shared_ptr<DeviceRepository> devices,
                                         std::shared_ptr<StoragePlaceRepository> places,
                                         std::optional<StoragePlace> place, std::optional<Branch> branch)
    : Bloc(AddStoragePlaceState{.storagePlace = place,
                                .branch = branch,
                                .branchId = branch ? branch->id
                                                   : (place ? place->branchID.value_or(QString()) : QString()),
                                .selectedGroups = place ? place->allowedGroups : QStringList()})
    , m_devices(std::move(devices))
    , m_places(std::move(places))
{
    on(&AddStoragePlaceBloc::onListGroups);
    on(&AddStoragePlaceBloc::onBranch);
    on(&AddStoragePlaceBloc::onGroup);
    on(&AddStoragePlaceBloc::onAdd);
    on(&AddStoragePlaceBloc::onEdit);
    on(&AddStoragePlaceBloc::onDelete);
    on(&AddStoragePlaceBloc::onForceFree);
}

void AddStoragePlaceBloc::emitStatus(AddStoragePlaceStatus status) { emitState(withEditorStatus(state(), status)); }

void AddStoragePlaceBloc::emitFailure(std::optional<QString> message, bool messageOverride)
{
    emitState(withEditorFailure(state(), std::move(message), messageOverride));
}

QCoro::Task<> AddStoragePlaceBloc::onListGroups(add_storage_place::ListDeviceGroups)
{
    emitStatus(AddStoragePlaceStatus::loading);
    try {
        QStringList groups = co_await m_devices->listDeviceGroups();
        // Taken from the state after the await, so a branch or group chosen while the load was
        // running is not overwritten by an older copy.
        AddStoragePlaceState loaded = withEditorStatus(state(), AddStoragePlaceStatus::loaded);
        loaded.groups = std::move(groups);
        emitState(std::move(loaded));
    } catch (...) {
        // The helper is not handed the exception, so it has to run inside the catch block, while
        // that exception is still the current one.
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Laden der Gerätegruppen "_s);
        emitFailure(withFailureDetail(u"Die Gerätegruppen konnten nicht geladen werden"_s, detail), true);
    }
}

void AddStoragePlaceBloc::onBranch(const add_storage_place::BranchChanged &event)
{
    // `loaded` does not tell that the device groups have arrived; only `groups` does. Here it
    // replaces an earlier `saved` or `error`, whose notice belongs to that earlier state.
    AddStoragePlaceState next = withEditorStatus(state(), AddStoragePlaceStatus::loaded);
    next.branch = event.branch;
    next.branchId = event.branch ? event.branch->id : QString();
    emitState(std::move(next));
}

void AddStoragePlaceBloc::onGroup(const add_storage_place::GroupsChanged &event)
{
    AddStoragePlaceState next = withEditorStatus(state(), AddStoragePlaceStatus::loaded);
    // `removeOne` reports whether it found the group, so one call both tests and deselects. With
    // A, B selected, toggling A leaves B; toggling it again gives B, A.
    if (!next.selectedGroups.removeOne(event.group))
        next.selectedGroups << event.group;
    emitState(std::move(next));
}

// Takes the place by value because the coroutine suspends: a reference to the caller's event might
// not outlive the await.
QCoro::Task<> AddStoragePlaceBloc::save(StoragePlace place, bool create)
{
    if (!state().groups) {
        emitFailure(add_storage_place_texts::kGroupsNotLoaded, true);
        co_return;
    }
    emitStatus(AddStoragePlaceStatus::loading);
    try {
        StoragePlace stored;
        if (create)
            stored = co_await m_places->createStoragePlace(std::move(place));
        else
            stored = co_await m_places->updateStoragePlace(std::move(place));
        AddStoragePlaceState saved = withEditorStatus(state(), AddStoragePlaceStatus::saved);
        saved.storagePlace = std::move(stored);
        saved.message = std::nullopt;
        emitState(std::move(saved));
    } catch (...) {
        // No override here: the text is only the detail of the save notice. The load, delete and
        // release failures pass true, as they would otherwise read as failed saves.
        emitFailure(caughtUserMessage(u"Fehler beim Speichern eines Lagerfachs "_s), false);
    }
}

QCoro::Task<> AddStoragePlaceBloc::onAdd(add_storage_place::AddStoragePlace event)
{
    co_await save(std::move(event.place), true);
}

QCoro::Task<> AddStoragePlaceBloc::onEdit(add_storage_place::EditStoragePlace event)
{
    co_await save(std::move(event.place), false);
}

QCoro::Task<> AddStoragePlaceBloc::onDelete(add_storage_place::DeleteStoragePlace event)
{
    emitStatus(AddStoragePlaceStatus::loading);
    try {
        co_await m_places->deleteStoragePlace(std::move(event.place));
        emitStatus(AddStoragePlaceStatus::deleted);
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Löschen eines Lagerfachs "_s);
        emitFailure(add_storage_place_texts::deleteFailed(detail), true);
    }
}

QCoro::Task<> AddStoragePlaceBloc::onForceFree(add_storage_place::ForceFreeStoragePlace)
{
    // Copied before the first emit, since the id is still needed after the state has been
    // replaced. Without a stored place there is nothing to release and no state is emitted.
    const std::optional<StoragePlace> place = state().storagePlace;
    if (!place)
        co_return;
    emitStatus(AddStoragePlaceStatus::loading);
    try {
        co_await m_places->freeStoragePlace(place->id);
        AddStoragePlaceState freed = withEditorStatus(state(), AddStoragePlaceStatus::saved);
        freed.storagePlace = freed.storagePlace.value_or(*place).copyWith();
        emitState(std::move(freed));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim erzwungenen Leeren "_s);
        emitFailure(add_storage_place_texts::freeFailed(detail), true);
    }
}

} // namespace corvalind
