/*
 * Builds the queries and document writes for storage places on the Appwrite backend. Listing and
 * searching turn the branch, group and free filters into query strings and hand them to the
 * inherited paging. Writes are split by key: the editor's update leaves the job link out, and the
 * link writes send nothing but the link. Booking and forced release go through writeLink without
 * looking at the present holder, while releaseStoragePlaceOf decides on the current document
 * inside a conditional update.
 */
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"

#include "repositories/common/conditional_update.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/job_link.h"

namespace corvalind {

using appwrite::Query;

namespace {

// With a current job "j7" the alternatives are null, "" and "j7", so a job being edited still
// finds the place it holds itself. Null and the empty text both have to be asked for, because a
// link may be unset in either form.
QString freeCondition(const std::optional<QString> &currentJobId)
{
    const QString jobId = QStringLiteral("jobID");
    QStringList alternatives = {Query::isNull(jobId), Query::equal(jobId, QString())};
    if (currentJobId)
        alternatives << Query::equal(jobId, *currentJobId);
    return Query::or_(alternatives);
}

// A place open to all groups has an empty allowedGroups list, which contains() cannot match. The
// stored allGroups flag lets such places through.
QString groupCondition(const QString &group)
{
    return Query::or_(
        {Query::contains(QStringLiteral("allowedGroups"), group), Query::equal(QStringLiteral("allGroups"), true)});
}

// Both keys are set even when there is no value. An update leaves absent keys as they are, so a
// left-out key would keep its part of the old link.
Json linkOf(const std::optional<QString> &jobId, const std::optional<QString> &jobNumber)
{
    Json link = Json::object();
    link["jobID"] = doc::optionalToJson(jobId);
    link["connectedJob"] = doc::optionalToJson(jobNumber);
    return link;
}

// The place holds another job (or none) by the time the release is computed.
struct NotHeldByJob
{ };

} // namespace

// A given branch yields three alternatives, no branch only the last two, so nullopt selects just
// the places without a branch. To see the places of all branches a caller has to leave this filter
// out altogether.
QString storagePlaceBranchFilter(const std::optional<QString> &branchId)
{
    const QString key = QStringLiteral("branchID");
    QStringList alternatives;
    if (branchId)
        alternatives << Query::contains(key, *branchId);
    alternatives << Query::isNull(key) << Query::equal(key, QString());
    return Query::or_(alternatives);
}

// Separate entries of the list must all hold, while the alternatives inside one or_ entry need
// only one match. A search for free places of a group therefore narrows by branch, by link, by
// search term and by group at once.
QStringList storagePlaceSearchQueries(const QString &text, const std::optional<QString> &branchId, bool allBranches,
                                      const StoragePlaceQueryOptions &options)
{
    QStringList queries = {Query::limit(kPageSize), Query::offset(options.start.offset)};
    if (!allBranches)
        queries << storagePlaceBranchFilter(branchId);
    if (options.showOnlyFree)
        queries << freeCondition(options.currentJobId);
    queries << StoragePlaceRecords::order();
    appendSearchTerms(queries, catalogueSearchTerms(text));
    if (options.specificGroup)
        queries << groupCondition(*options.specificGroup);
    return queries;
}

// With allBranches set, branchId is ignored and the condition list stays empty.
QCoro::Task<StoragePlaceRepository::Page> AppwriteStoragePlaceRepository::listStoragePlaces(
    std::optional<QString> branchId, PageStart start, bool allBranches)
{
    QStringList conditions;
    if (!allBranches)
        conditions << storagePlaceBranchFilter(branchId);
    co_return co_await pageOf(std::move(start), conditions);
}

QCoro::Task<StoragePlaceRepository::Page> AppwriteStoragePlaceRepository::queryStoragePlaces(
    QString text, std::optional<QString> branchId, bool allBranches, StoragePlaceQueryOptions options)
{
    // Has to be built before the next line moves options.start away, since the offset is read from
    // it.
    const QStringList offsetPage = storagePlaceSearchQueries(text, branchId, allBranches, options);
    co_return co_await listPage(std::move(options.start), offsetPage);
}

QCoro::Task<CsvRows> AppwriteStoragePlaceRepository::generateCsvRows()
{
    // Exports the whole collection, whatever branch a place belongs to. A failed read leaves
    // through the co_await, so no partial table is returned.
    co_return StoragePlace::toCsvRows(co_await listAllStoragePlaces());
}

QCoro::Task<StoragePlace> AppwriteStoragePlaceRepository::updateStoragePlace(StoragePlace place)
{
    // The job link belongs to the job save and the forced release; the editor's copy of it may be stale.
    Json details = StoragePlaceEntity::toJson(place, storeId());
    // Erased, not set to null: a null would clear the stored link, an absent key leaves it alone.
    details.erase("jobID");
    details.erase("connectedJob");
    appwrite::Databases databases(client());
    const Json stored = co_await databases.updateDocument(databaseId(), collection(), place.id, std::move(details));
    // Built from the backend's answer, so the caller gets the link as it is stored now and not the
    // one in its own copy.
    co_return StoragePlaceEntity::fromJson(stored);
}

QCoro::Task<void> AppwriteStoragePlaceRepository::writeLink(QString placeId, Json link)
{
    appwrite::Databases databases(client());
    co_await databases.updateDocument(databaseId(), collection(), placeId, std::move(link));
}

QCoro::Task<void> AppwriteStoragePlaceRepository::useStoragePlace(QString placeId, Job job)
{
    // Both keys in one write: the place never shows one job's id with another job's number.
    Json link = linkOf(job.id, job.number);
    co_await writeLink(std::move(placeId), std::move(link));
}

QCoro::Task<void> AppwriteStoragePlaceRepository::freeStoragePlace(QString placeId)
{
    Json link = linkOf(std::nullopt, std::nullopt);
    co_await writeLink(std::move(placeId), std::move(link));
}

QCoro::Task<bool> AppwriteStoragePlaceRepository::releaseStoragePlaceOf(QString placeId, Job job)
{
    // The callback gets the current document, and its result is the change to write. It copies the
    // id and number it compares with, so it does not depend on the job object.
    const DocumentChange release = [jobId = job.id, jobNumber = job.number](const Json &current) {
        // Throwing leaves the callback before it returns a change, so another job's link is not
        // overwritten. The second test covers a place that holds no job at all.
        if (linksAnotherJob(current, jobId, jobNumber) || StoragePlaceEntity::fromJson(current).isFree())
            throw NotHeldByJob{};
        return linkOf(std::nullopt, std::nullopt);
    };
    bool released = true;
    try {
        co_await updateDocumentConditionally(scope(), databaseId(), collection(), placeId, release);
    } catch (const NotHeldByJob &) {
        // Only NotHeldByJob becomes false. Other failures reach the caller as exceptions and are
        // not mistaken for a place held by someone else.
        released = false;
    }
    co_return released;
}

} // namespace corvalind
