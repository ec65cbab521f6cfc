#pragma once

#include "core/utils/file_output.h"
#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/storage_place_repository/models/storage_place.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// The filters of the storage-place search besides the search text and the branch.
struct StoragePlaceQueryOptions
{
    std::optional<QString> currentJobId{}; // with showOnlyFree, the place this job holds stays in the list
    PageStart start{};
    bool showOnlyFree = false;
    std::optional<QString> specificGroup{}; // places for this device group and places for every group
};

using StoragePlaceStream = RecordStream<StoragePlace>;

// The shop's storage places: the list and editor, the job editor's choice and the booking of the job save.
class StoragePlaceRepository
{
public:
    using Page = RecordPage<StoragePlace>;

    virtual ~StoragePlaceRepository() = default;

    virtual QCoro::Task<StoragePlace> getStoragePlaceById(QString id) = 0;
    // A page of 25 by index; places without a branch are listed for every branch.
    virtual QCoro::Task<Page> listStoragePlaces(std::optional<QString> branchId, PageStart start, bool allBranches) = 0;
    // A page of 25 by index matching every search word (a whole number also matches the index).
    virtual QCoro::Task<Page> queryStoragePlaces(QString text, std::optional<QString> branchId, bool allBranches,
                                                 StoragePlaceQueryOptions options = {}) = 0;
    virtual QCoro::Task<QList<StoragePlace>> listAllStoragePlaces() = 0;
    virtual QCoro::Task<CsvRows> generateCsvRows() = 0;

    virtual QCoro::Task<StoragePlace> createStoragePlace(StoragePlace place) = 0;
    // Writes the place's own fields (index, name, groups, branch), never its job link: a job booked into the
    // place meanwhile stays booked. Returns the stored place.
    virtual QCoro::Task<StoragePlace> updateStoragePlace(StoragePlace place) = 0;
    // Deletes also an occupied place; the job keeps its reference.
    virtual QCoro::Task<void> deleteStoragePlace(StoragePlace place) = 0;

    // Links the place to the job (which must have its id), replacing any other job's link.
    virtual QCoro::Task<void> useStoragePlace(QString placeId, Job job) = 0;
    // Clears the place's job link whoever holds it (the editor's forced release).
    virtual QCoro::Task<void> freeStoragePlace(QString placeId) = 0;
    // Clears the link only while the place still holds this job, so releasing a job's old place never
    // unlinks another job booked into it meanwhile. Returns whether it released the place (not when the place
    // holds another job or none).
    virtual QCoro::Task<bool> releaseStoragePlaceOf(QString placeId, Job job) = 0;

    virtual StoragePlaceStream *storagePlace() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
