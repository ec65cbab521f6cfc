#pragma once

#include "bloc/bloc.h"
#include "repositories/branch_repository/models/branch.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/storage_place_repository/storage_place_repo.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddStoragePlaceStatus { initial, loading, loaded, saved, deleted, error };

// The storage-place editor: the place being edited (after a save, the place as the backend stored it), the
// chosen branch (none: the place belongs to no branch), the device groups of the catalogue (none until loaded)
// and the groups the place is reserved for. With `messageOverride` the message is the whole notice, else it is
// the detail of the save failure's notice.
struct AddStoragePlaceState
{
    AddStoragePlaceStatus status = AddStoragePlaceStatus::initial;
    std::optional<StoragePlace> storagePlace{};
    std::optional<Branch> branch{};
    // The branch the place is saved with ("" for none). It keeps a stored branch the editor could not show
    // (beyond the loaded branches) until the user chooses another.
    QString branchId{};
    std::optional<QStringList> groups{};
    QStringList selectedGroups{};
    bool messageOverride = false;
    std::optional<QString> message{};

    // The group tiles: the catalogue's groups, then reserved groups the catalogue no longer has, so a
    // reservation is never dropped unseen.
    QStringList tiles() const;

    bool operator==(const AddStoragePlaceState &) const = default;
};

namespace add_storage_place {
struct ListDeviceGroups
{ };
struct BranchChanged
{
    std::optional<Branch> branch;
};
struct GroupsChanged
{
    QString group;
};
// Index, name, groups and branch of the form; the job link is never written by the editor.
struct AddStoragePlace
{
    StoragePlace place;
};
struct EditStoragePlace
{
    StoragePlace place;
};
struct DeleteStoragePlace
{
    StoragePlace place;
};
struct ForceFreeStoragePlace
{ };
} // namespace add_storage_place

using AddStoragePlaceEvent = std::variant<add_storage_place::ListDeviceGroups, add_storage_place::BranchChanged,
                                          add_storage_place::GroupsChanged, add_storage_place::AddStoragePlace,
                                          add_storage_place::EditStoragePlace, add_storage_place::DeleteStoragePlace,
                                          add_storage_place::ForceFreeStoragePlace>;

// Creates, changes, frees and deletes one storage place. The reserved groups start from the stored place; a
// save waits for the catalogue's groups, so a place is never stored with its reservations lost to a slow or
// failed load.
class AddStoragePlaceBloc : public Bloc<AddStoragePlaceEvent, AddStoragePlaceState>
{
public:
    AddStoragePlaceBloc(std::shared_ptr<DeviceRepository> devices, std::shared_ptr<StoragePlaceRepository> places,
                        std::optional<StoragePlace> place, std::optional<Branch> branch = std::nullopt);

private:
    QCoro::Task<> onListGroups(add_storage_place::ListDeviceGroups event);
    void onBranch(const add_storage_place::BranchChanged &event);
    void onGroup(const add_storage_place::GroupsChanged &event);
    QCoro::Task<> onAdd(add_storage_place::AddStoragePlace event);
    QCoro::Task<> onEdit(add_storage_place::EditStoragePlace event);
    QCoro::Task<> onDelete(add_storage_place::DeleteStoragePlace event);
    QCoro::Task<> onForceFree(add_storage_place::ForceFreeStoragePlace event);
    QCoro::Task<> save(StoragePlace place, bool create);
    void emitStatus(AddStoragePlaceStatus status);
    void emitFailure(std::optional<QString> message, bool messageOverride);

    std::shared_ptr<DeviceRepository> m_devices;
    std::shared_ptr<StoragePlaceRepository> m_places;
};

namespace add_storage_place_texts {
inline const QString kSaved = QStringLiteral("das Lagerfach wurde erfolgreich gespeichert");
inline const QString kGroupsNotLoaded = QStringLiteral(
    "Die Gerätegruppen sind noch nicht geladen. Das Lagerfach kann erst danach gespeichert werden.");
QString deleteFailed(const std::optional<QString> &detail);
QString freeFailed(const std::optional<QString> &detail);
} // namespace add_storage_place_texts

} // namespace corvalind
