/*
 * Joins the shared record machinery to the storage-place interface. StoragePlaceRecords tells
 * RecordRepository which collection, order and JSON conversions to use, and the repository class
 * forwards plain reads, creation, deletion and the live stream to that base. Search, the partial
 * update and the job link need their own logic and are defined in the source file, where the two
 * free functions supply the filters.
 */
#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/storage_place_repository/entities/storage_place_entity.h"
#include "repositories/storage_place_repository/storage_place_repo.h"

namespace corvalind {

struct StoragePlaceRecords
{
    using Model = StoragePlace;
    // The name the shared record machinery reads.
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kStoragePlaces;
    // The search adds this same order to its queries, so a change here also reorders the search
    // results.
    static QStringList order() { return {appwrite::Query::orderAsc(QStringLiteral("index"))}; }
    static StoragePlace fromJson(const Json &json) { return StoragePlaceEntity::fromJson(json); }
    // The store id is passed in because StoragePlace has no field for it.
    static Json toJson(const StoragePlace &place, const QString &storeId)
    {
        return StoragePlaceEntity::toJson(place, storeId);
    }
};

// The condition that keeps the places of other branches out; places without a branch stay in.
QString storagePlaceBranchFilter(const std::optional<QString> &branchId);

// The queries of one page of the storage-place search, in the order they are sent.
QStringList storagePlaceSearchQueries(const QString &text, const std::optional<QString> &branchId, bool allBranches,
                                      const StoragePlaceQueryOptions &options);

// The base constructors are inherited, so it is created with the same arguments as
// RecordRepository.
class AppwriteStoragePlaceRepository
    : public RecordRepository<StoragePlaceRecords>
    , public StoragePlaceRepository
{
public:
    using Page = StoragePlaceRepository::Page;
    using RecordRepository::RecordRepository;

    QCoro::Task<StoragePlace> getStoragePlaceById(QString id) override { return getRecord(std::move(id)); }
    QCoro::Task<Page> listStoragePlaces(std::optional<QString> branchId, PageStart start, bool allBranches) override;
    QCoro::Task<Page> queryStoragePlaces(QString text, std::optional<QString> branchId, bool allBranches,
                                         StoragePlaceQueryOptions options = {}) override;
    QCoro::Task<QList<StoragePlace>> listAllStoragePlaces() override { return wholeCollection(); }
    QCoro::Task<CsvRows> generateCsvRows() override;

    QCoro::Task<StoragePlace> createStoragePlace(StoragePlace place) override { return createRecord(std::move(place)); }
    QCoro::Task<StoragePlace> updateStoragePlace(StoragePlace place) override;
    // Only the id counts here; the other fields of the passed place may be out of date.
    QCoro::Task<void> deleteStoragePlace(StoragePlace place) override { return deleteRecord(place.id); }

    QCoro::Task<void> useStoragePlace(QString placeId, Job job) override;
    QCoro::Task<void> freeStoragePlace(QString placeId) override;
    QCoro::Task<bool> releaseStoragePlaceOf(QString placeId, Job job) override;

    StoragePlaceStream *storagePlace() override { return openStream(); }
    // The qualified name is needed: a plain cancelSubscription() would call this override again
    // and recurse without end.
    void cancelSubscription() override { RecordRepository::cancelSubscription(); }

private:
    // Writes only the two link keys of the place.
    QCoro::Task<void> writeLink(QString placeId, Json link);
};

} // namespace corvalind
