#pragma once

#include "features/shell/blocs/record_list/record_list_bloc.h"
#include "repositories/storage_place_repository/storage_place_repo.h"

#include <memory>
#include <variant>

namespace corvalind {

// What the list shows besides the search: the places of one branch (and those of no branch) or of all
// branches, optionally only the free ones and only those a device group may use.
struct StoragePlaceListFilter
{
    bool showAllBranches = false;
    std::optional<QString> branchId{}; // none: only places of no branch (unless all branches are shown)
    bool onlyFree = false;
    std::optional<QString> group{};

    bool operator==(const StoragePlaceListFilter &) const = default;
};

using StoragePlaceState = RecordListState<StoragePlace, StoragePlaceListFilter>;
using StoragePlaceStatus = RecordListStatus;

namespace storage_place_list {
struct StoragePlaceSubscribe
{ };
// A page: a turn from the page shown, else the offset (absent: the first page), absent query keeps the search, an
// absent filter keeps the filter.
struct LoadStoragePlace
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
    std::optional<StoragePlaceListFilter> filter{};
};
struct ExportCsvStoragePlace
{ };
} // namespace storage_place_list

using StoragePlaceEvent = std::variant<storage_place_list::StoragePlaceSubscribe, storage_place_list::LoadStoragePlace,
                                       storage_place_list::ExportCsvStoragePlace>;

// The list of the shop's storage places ("Lagerfächer"), ordered by their index.
class StoragePlaceBloc : public RecordListBloc<StoragePlaceEvent, StoragePlace, StoragePlaceListFilter>
{
public:
    explicit StoragePlaceBloc(std::shared_ptr<StoragePlaceRepository> places);

    const std::shared_ptr<StoragePlaceRepository> &repository() const { return m_places; }

private:
    void onSubscribe(const storage_place_list::StoragePlaceSubscribe &event);
    QCoro::Task<> onLoad(storage_place_list::LoadStoragePlace event);
    QCoro::Task<> onExport(storage_place_list::ExportCsvStoragePlace event);

    std::shared_ptr<StoragePlaceRepository> m_places;
};

} // namespace corvalind
