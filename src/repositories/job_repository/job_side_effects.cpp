/*
 * Carries out what a job save changes besides the job document, in two phases around the write of
 * that document. The first phase takes job, previous version and context, writes history entries,
 * books or releases holdings, uploads pictures and returns the altered job with a ledger of
 * inverse steps; if it fails, it runs that ledger itself and rethrows. The caller stores the
 * returned job, then runs the second phase on the same object, because the warning figure answered
 * by the booking is kept in a member between the two. Differences between the previous and the new
 * job decide what is booked and counted.
 */
#include "repositories/job_repository/job_side_effects.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "appwrite/storage.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/awaiting.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/job_repository/job_bookings.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/maintenance_repository/appwrite_maintenance_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/statistics_repository/figure_recounts.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"

#include <QSet>

#include <utility>

namespace corvalind {

namespace {

QString failureText(const std::exception &error) { return QString::fromUtf8(error.what()); }

QString quoted(const QString &text) { return u'"' + text + u'"'; }

// The ids of the history pictures, entry by entry.
QStringList historyImageIds(const Job &job)
{
    QStringList ids;
    for (const JobHistorie &entry : job.historie.value_or(QList<JobHistorie>()))
        ids << entry.imageIDs;
    return ids;
}

QString historyImageBucket() { return QString::fromLatin1(backend_ids::bucket::kHistoryImages); }

// The stored file's name: shop, job, IMEI and a number from the picture's first byte; pictures are read
// back by id, so the name only helps someone looking at the bucket.
QString pictureName(const QString &storeId, const Job &job, const QByteArray &picture)
{
    // The cast keeps bytes above 127 positive where char is signed. A JPEG starts with 0xFF, so
    // 255 * 1.0121 gives "258.08550"; an empty picture gives "0.00000". Pictures of one job can
    // therefore share a name.
    const int firstByte = picture.isEmpty() ? 0 : static_cast<unsigned char>(picture.front());
    return storeId + u'_' + job.id + u'_' + job.imei + u'_' + QString::number(firstByte * 1.0121, 'f', 5) +
        QStringLiteral(".jpg");
}

// The parameters are taken by value because a ledger step may run this long after the upload: the
// coroutine keeps its own scope, bucket and id while it is suspended.
QCoro::Task<void> deleteFile(ScopePtr scope, QString bucket, QString id)
{
    appwrite::Storage storage(scope->client());
    co_await storage.deleteFile(bucket, id);
}

QCoro::Task<void> deleteDocument(ScopePtr scope, QString databaseId, QString collection, QString id)
{
    appwrite::Databases databases(scope->client());
    co_await databases.deleteDocument(databaseId, collection, id);
}

// An absent id and an empty one both mean "no place"; test through this function before
// dereferencing the id.
bool hasPlace(const std::optional<QString> &place) { return place && !place->isEmpty(); }

// Turns an empty id into nullopt, so callers need a single check for "the previous version held a
// place".
std::optional<QString> placeOf(const std::optional<Job> &job)
{
    return job && hasPlace(job->storagePlaceId) ? job->storagePlaceId : std::nullopt;
}

QString loanerOf(const std::optional<Job> &job) { return job ? job->loanerID : QString(); }

// Without a previous version the list is empty, so a new job's pieces all count as added.
QStringList partsOf(const std::optional<Job> &job) { return job ? job->usedParts : QStringList(); }

// Keeps the order of `ids`. With {a, b, c} against {b, d} the result is {a, c}, and with the
// arguments swapped it is {d}; the booking uses both directions, one for pieces to book and one
// for pieces to free.
QStringList missingFrom(const QStringList &ids, const QStringList &others)
{
    QStringList missing;
    for (const QString &id : ids)
        if (!others.contains(id))
            missing << id;
    return missing;
}

// Options are built outside co_await expressions: GCC 12 destroys a braced aggregate temporary twice when it
// sits in one.
// Inside a save the warning figure is recomputed once after the write (`refigure` false); a booking given
// back after a failed write recomputes it itself.
UsePartsOptions bookingFor(const Job &job, bool refigure)
{
    return {.jobTarget = true, .targetId = job.id, .targetNumber = job.number, .reloadStatistics = refigure};
}

// An entry without text and without pictures says nothing; one with pictures only is kept.
bool isEmptyEntry(const JobHistorie &entry)
{
    // `imageAdder` holds pictures still to be uploaded. The filter runs before the upload, so
    // without this check an entry made of new pictures alone would be dropped together with them.
    return entry.message.isEmpty() && entry.imageIDs.isEmpty() &&
        entry.imageAdder.value_or(QList<QByteArray>()).isEmpty();
}

QSet<QString> faultIds(const QList<Error> &faults)
{
    QSet<QString> ids;
    for (const Error &fault : faults)
        ids.insert(fault.id);
    return ids;
}

// Works on the first estimate of the list. A missing estimate or one without an id raises a
// UserMessage, which the caller logs. Chosen positions replace those of the estimate when the
// selection is present and not empty; otherwise the estimate keeps its own.
QCoro::Task<void> acceptEstimate(std::shared_ptr<KvaRepository> repository, QList<Kva> list, Status accepted,
                                 JobSaveContext chosen)
{
    if (list.isEmpty() || !list.first().id)
        throw UserMessage(QStringLiteral("Kein Kostenvoranschlag zum Annehmen vorhanden."));
    Kva kva = list.first();
    if (chosen.selectedRequiredPositions && !chosen.selectedRequiredPositions->isEmpty())
        kva.requiredPositions = *chosen.selectedRequiredPositions;
    if (chosen.selectedOptionalPositions && !chosen.selectedOptionalPositions->isEmpty())
        kva.optionalPositions = *chosen.selectedOptionalPositions;
    // The positions are written first, and the status change then starts from the record this
    // update returned, not from the local copy.
    const Kva updated = co_await repository->updateKva(kva, *list.first().id);
    co_await repository->changeKvaStatus(updated, accepted);
}

QCoro::Task<void> createQueueEntry(ScopePtr scope, Json document)
{
    appwrite::Databases databases(scope->client());
    co_await databases.createDocument(QString::fromLatin1(backend_ids::database::kMain),
                                      QString::fromLatin1(backend_ids::collection::kImageDeletionQueue),
                                      QStringLiteral("unique()"), document);
}

// The queue lies in the main database and holds entries of several shops, so the filter needs the
// shop's database id as well as the job id. Both field names must match those written by
// `markImagesForDeletion`. A failed deletion ends the loop and reaches the caller.
QCoro::Task<void> deleteQueueEntries(ScopePtr scope, QString job)
{
    appwrite::Databases databases(scope->client());
    const QString database = QString::fromLatin1(backend_ids::database::kMain);
    const QString collection = QString::fromLatin1(backend_ids::collection::kImageDeletionQueue);
    const QString ofShop = appwrite::Query::equal(QStringLiteral("storeSpecificDatabase"), scope->databaseId());
    const QString ofJob = appwrite::Query::equal(QStringLiteral("jobID"), job);
    const QStringList queries{appwrite::Query::and_({ofShop, ofJob})};
    const appwrite::DocumentList list = co_await databases.listDocuments(database, collection, queries);
    for (const Json &document : list.documents)
        co_await databases.deleteDocument(database, collection,
                                          QString::fromStdString(document.at("$id").get<std::string>()));
}

} // namespace

JobSaveServices JobSaveServices::over(ScopePtr scope, std::shared_ptr<JobNotifier> notifier)
{
    // The values are matched to the struct's members by position, so this order must follow the
    // declaration in the header. A null notifier is replaced by a silent one, which leaves the
    // member set in either case. The booking function holds its own reference to the scope.
    return {std::make_shared<AppwriteStatisticsRepository>(scope),
            std::make_shared<AppwriteErrorRepository>(scope),
            std::make_shared<AppwriteDeviceRepository>(scope),
            std::make_shared<AppwriteKvaRepository>(scope),
            std::make_shared<AppwriteStoragePlaceRepository>(scope),
            std::make_shared<AppwriteLoanerRepository>(scope),
            std::make_shared<AppwritePartRepository>(scope),
            std::make_shared<AppwriteMaintenanceRepository>(scope),
            notifier ? std::move(notifier) : std::make_shared<SilentJobNotifier>(),
            [scope](JobBookingRequest request) { return bookForJob(scope, std::move(request)); }};
}

// Each part brings its own leading line break, so the result can be appended directly to the
// status sentence: number 123 without a carrier gives "\nTrackingnummer: 123", and another status
// type appends nothing.
QString trackingText(const Job &job)
{
    if (!job.status || job.status->type != StatusType::deviceSend)
        return {};
    QString text;
    if (job.trackingNumber)
        text += QStringLiteral("\nTrackingnummer: ") + *job.trackingNumber;
    if (job.deliveryService)
        text += QStringLiteral("\nDienstleister: ") + *job.deliveryService;
    return text;
}

// Compares optional ids, so removing a status counts as a change too, while a new job without a
// status does not.
bool statusChanged(const Job &job, const std::optional<Job> &previous)
{
    return job.statusId != (previous ? previous->statusId : std::nullopt);
}

// An absent history list and an empty one differ here: the empty list receives the entry. Because
// entries are put in front, the last one added during a save ends up first.
Job withHistoryEntry(Job job, QString message, QString worker, bool isPublic)
{
    if (!job.historie)
        return job;
    JobHistorie entry = JobHistorie::empty();
    entry.datum = Clock::nowUtc();
    entry.message = std::move(message);
    entry.worker = std::move(worker);
    entry.isPublic = isPublic;
    entry.autogenerated = true;
    entry.external = false;
    job.historie->prepend(entry);
    return job;
}

JobSideEffects::JobSideEffects(ScopePtr scope, JobSaveServices services)
    : m_scope(std::move(scope))
    , m_services(std::move(services))
{ }

// Collects the failure, undoes, then rethrows. The ledger, the pictures to delete and the warning
// figure live in members while the steps run, so two calls on one object must not overlap.
QCoro::Task<JobSideEffects::Prepared> JobSideEffects::prepare(Job job, std::optional<Job> previous,
                                                              JobSaveContext context)
{
    // Leftovers of an earlier call would otherwise be undone or deleted on behalf of this save.
    m_ledger.clear();
    m_picturesToDelete.clear();
    m_warningParts.reset();
    std::exception_ptr failure;
    try {
        // The status entry is written before the bookings, so the entries for place and delivery
        // note, which are also put in front, stand above it. A status id without a resolved status
        // record appears as "null" in the text.
        if (statusChanged(job, previous)) {
            const QString name = job.status ? job.status->toString() : QStringLiteral("null");
            job = withHistoryEntry(job,
                                   QStringLiteral("Der Status wurde auf ") + quoted(name) + QStringLiteral(" gesetzt") +
                                       trackingText(job),
                                   context.worker);
        }
        if (job.archived) {
            job = co_await archive(job, context);
            // The pictures added in the archiving save are stored too, so the queue can name them.
            job = co_await storePictures(job);
        } else {
            // The booking comes first because a status that empties the place resets the job's
            // place id there, and the next step compares that final id with the previous one. A
            // refused booking also ends the save before a picture is uploaded.
            job = co_await bookHoldings(job, previous, context);
            job = co_await addStoragePlaceEntry(job, previous, context.worker);
            job = co_await storePictures(job);
            job = co_await storeDeliveryTarget(job, previous, context.worker);
        }
        // These ids are merely collected here. Deleting the files now would leave the stored job
        // pointing at missing pictures if the write failed.
        m_picturesToDelete << context.imageTrash.value_or(QStringList());
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is kept and the undo runs
        // after the block.
        failure = std::current_exception();
    }
    if (failure) {
        // The exchange empties the member before the undo starts, so the same inverse steps cannot
        // be run a second time from it.
        co_await undo(std::exchange(m_ledger, {}));
        std::rethrow_exception(failure);
    }
    Prepared prepared;
    prepared.job = std::move(job);
    prepared.ledger = std::exchange(m_ledger, {});
    prepared.picturesToDelete = std::exchange(m_picturesToDelete, {});
    co_return prepared;
}

QCoro::Task<void> JobSideEffects::undo(std::vector<Undo> ledger) { co_await undoBackwards(std::move(ledger)); }

// Strips what an archived job no longer carries. Failures to release the place or the loaner are
// logged and do not stop the archiving; the job then keeps the matching field, so it still names
// what it holds.
QCoro::Task<Job> JobSideEffects::archive(Job job, JobSaveContext context)
{
    logger().info(QStringLiteral("finalizing job ") + job.number);
    job.deliveryNote.reset();
    job.pin.reset();
    if (!hasPlace(job.storagePlaceId)) {
        logger().info(QStringLiteral("storage place already empty"));
    } else {
        logger().info(QStringLiteral("storage place needs to be removed"));
        const QString place = *job.storagePlaceId;
        QString failure;
        try {
            // The place fields are cleared once the call returns, even when it answers false
            // because nothing was released; an exception skips both lines.
            co_await releasePlace(place, job);
            job.storagePlaceId.reset();
            job.storage.clear();
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        // The test is for null, not for empty: an exception with an empty text yields an empty but
        // non-null string and is still logged.
        if (!failure.isNull())
            logger().error(failure);
    }
    // With `loanerStaysOut` the loaner remains booked and its id stays on the job.
    if (!job.loanerID.isEmpty() && !context.loanerStaysOut) {
        const auto loaners = m_services.loaners;
        const QString loaner = job.loanerID;
        const QString worker = context.worker;
        // The inverse step is recorded and the id cleared only after the loaner was freed. The
        // step captures the repository, ids and job by value, because the ledger leaves this
        // object and is run later by the caller.
        if (co_await logged(discard(loaners->freeLoaner(loaner, job, worker)), QString())) {
            m_ledger.push_back({QStringLiteral("Leihgerät ") + loaner, [loaners, loaner, job, worker] {
                                    return discard(loaners->useLoaner(loaner, job, worker));
                                }});
            job.loanerID.clear();
        }
    }
    // A filled card becomes an empty string, while an absent one stays absent.
    if (job.returnCard && !job.returnCard->isEmpty())
        job.returnCard = QString();
    co_return job;
}

// A missing status id or a failed read is logged and answers false, so an unreadable status leaves
// the storage place as it is.
QCoro::Task<bool> JobSideEffects::clearsStorage(Job job)
{
    std::optional<Status> status;
    QString failure;
    try {
        if (!job.statusId)
            throw UserMessage(QStringLiteral("Der Auftrag hat keinen Status."));
        // The status record the editor resolved for this id is as good as a fresh read, and saves one.
        if (job.status && job.status->id == *job.statusId) {
            status = job.status;
        } else {
            AppwriteStatusRepository statuses(m_scope);
            status = co_await statuses.getStatusById(*job.statusId);
        }
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!failure.isNull())
        logger().error(failure);
    co_return status && status->clearStorage;
}

// With place A before and B now, the request releases A and takes B. If the status empties places,
// A is released, B is not taken and the job ends without a place. With A unchanged, A is released
// only under such a status. Shops that do not use storage places leave here with job and request
// untouched. `request` must outlive the await; the caller keeps it in its own frame.
QCoro::Task<Job> JobSideEffects::planStoragePlace(Job job, std::optional<Job> previous, JobSaveContext context,
                                                  JobBookingRequest *request)
{
    if (!context.store.useStoragePlaces)
        co_return job;
    const std::optional<QString> before = placeOf(previous);
    // This compares the raw ids, so nullopt against an empty string counts as a change and is
    // logged, but the checks below then add nothing to the request.
    const bool changed = job.storagePlaceId != (previous ? previous->storagePlaceId : std::nullopt);
    if (changed)
        logger().info(QStringLiteral("storage place changed (") + before.value_or(QStringLiteral("null")) +
                      QStringLiteral(" -> ") + job.storagePlaceId.value_or(QStringLiteral("null")));
    // The status is looked up only if the job has a place, which spares a possible read for the
    // others.
    const bool clearing = hasPlace(job.storagePlaceId) && co_await clearsStorage(job);
    if (before && (changed || clearing))
        request->placesToRelease << *before;
    if (changed && hasPlace(job.storagePlaceId) && !clearing)
        request->placesToTake << *job.storagePlaceId;
    if (clearing) {
        logger().info(QStringLiteral("freeing storage place based on status ") +
                      (job.status ? job.status->name : QString()));
        job.storagePlaceId.reset();
        job.storage.clear();
    }
    co_return job;
}

QCoro::Task<bool> JobSideEffects::releasePlace(QString place, Job owner)
{
    const auto storagePlaces = m_services.storagePlaces;
    const bool released = co_await storagePlaces->releaseStoragePlaceOf(place, owner);
    // Nothing is recorded when nothing was released; otherwise the undo would put the job into a
    // place this save had not emptied.
    if (released)
        m_ledger.push_back({QStringLiteral("Lagerfach ") + place,
                            [storagePlaces, place, owner] { return storagePlaces->useStoragePlace(place, owner); }});
    co_return released;
}

// Expects the job after `bookHoldings`, when its place id is final. New jobs and unchanged places
// get no entry. Moving from A1 to no place reads: Das Lagerfach wurde von "A1" zu "Kein Lagerfach"
// geändert. A name that cannot be read is logged and shown the same way as no place.
QCoro::Task<Job> JobSideEffects::addStoragePlaceEntry(Job job, std::optional<Job> previous, QString worker)
{
    if (!previous || job.storagePlaceId == previous->storagePlaceId)
        co_return job;
    // A coroutine lambda reads its captures from the closure object, not from its own frame.
    // `nameOf` must therefore stay a named local until both awaits below are finished.
    const auto nameOf = [this](std::optional<QString> id, QString context) -> QCoro::Task<std::optional<QString>> {
        if (!hasPlace(id))
            co_return std::nullopt;
        QString failure;
        try {
            co_return (co_await m_services.storagePlaces->getStoragePlaceById(*id)).name;
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        // The bracket closes the one opened at the end of `context`.
        logger().error(context + failure + u')');
        co_return std::nullopt;
    };
    const auto newName = co_await nameOf(job.storagePlaceId, QStringLiteral("Error getting new storage place ("));
    const auto oldName = co_await nameOf(previous->storagePlaceId, QStringLiteral("Error getting old storage place ("));
    const QString none = QStringLiteral("Kein Lagerfach");
    co_return withHistoryEntry(job,
                               QStringLiteral("Das Lagerfach wurde von ") + quoted(oldName.value_or(none)) +
                                   QStringLiteral(" zu ") + quoted(newName.value_or(none)) +
                                   QStringLiteral(" geändert"),
                               worker, false);
}

// Drops empty entries, uploads the new pictures one after another and gathers the ids of trashed
// ones. A failed upload is logged and the loop goes on with the next picture; errors of this kind
// do not fail the save.
QCoro::Task<Job> JobSideEffects::storePictures(Job job)
{
    if (!job.historie)
        co_return job;
    QList<JobHistorie> entries;
    for (const JobHistorie &entry : *job.historie)
        if (!isEmptyEntry(entry))
            entries << entry;
    // The undo steps capture this copy instead of `this`, since the ledger is handed out with the
    // prepared job.
    const ScopePtr scope = m_scope;
    appwrite::Storage storage(m_scope->client());
    for (JobHistorie &entry : entries) {
        for (const QByteArray &picture : entry.imageAdder.value_or(QList<QByteArray>())) {
            QString failure;
            try {
                const Json file = co_await storage.createFile(historyImageBucket(),
                                                              pictureName(m_scope->storeId(), job, picture), picture);
                const QString id = QString::fromStdString(file.at("$id").get<std::string>());
                // The new id joins the entry at once, so the stored job refers to the file and,
                // when archiving, the deletion queue names it too.
                entry.imageIDs << id;
                m_ledger.push_back({QStringLiteral("Bild ") + id,
                                    [scope, id] { return deleteFile(scope, historyImageBucket(), id); }});
            } catch (const std::exception &error) {
                failure = failureText(error);
            }
            if (!failure.isNull())
                logger().error(failure);
        }
        // The raw bytes have been dealt with and must not travel on with the job; the trashed ids
        // move to the list that is deleted after the write.
        entry.imageAdder = QList<QByteArray>();
        m_picturesToDelete << entry.trashIDs.value_or(QStringList());
        entry.trashIDs = QStringList();
    }
    job.historie = entries;
    co_return job;
}

// A target without an id is created in the shop's database, and a failure there is not caught
// here, so it makes `prepare` give back the earlier bookings. The history entry is written when
// the previous version had no delivery note, not when an existing one is edited.
QCoro::Task<Job> JobSideEffects::storeDeliveryTarget(Job job, std::optional<Job> previous, QString worker)
{
    if (!job.deliveryNote)
        co_return job;
    if (job.deliveryNote->target.id.isEmpty()) {
        appwrite::Databases databases(m_scope->client());
        const QString collection = QString::fromLatin1(backend_ids::collection::kDeliveryTargets);
        const Json created = co_await databases.createDocument(
            m_scope->databaseId(), collection, QStringLiteral("unique()"), job.deliveryNote->target.toJson());
        const QString id = QString::fromStdString(created.at("$id").get<std::string>());
        const ScopePtr scope = m_scope;
        const QString databaseId = m_scope->databaseId();
        m_ledger.push_back({QStringLiteral("Lieferadresse ") + id, [scope, databaseId, collection, id] {
                                return deleteDocument(scope, databaseId, collection, id);
                            }});
        // With the id on the stored job, the next save skips the creation and adds no second
        // address.
        job.deliveryNote = job.deliveryNote->copyWith({.target = job.deliveryNote->target.copyWith({.id = id})});
    }
    if (!previous || !previous->deliveryNote)
        job = withHistoryEntry(job,
                               QStringLiteral("Es wurde ein Lieferschein an ") + job.deliveryNote->target.firm +
                                   QStringLiteral(" generiert"),
                               worker, false);
    co_return job;
}

// Covers added pieces alone: pieces missing from the new version are not freed here, and nothing
// is recorded in the ledger.
QCoro::Task<QStringList> JobSideEffects::noteUsedParts(Job job, std::optional<Job> previous)
{
    const QStringList added = missingFrom(job.usedParts, partsOf(previous));
    if (added.isEmpty())
        co_return QStringList();
    const UsePartsOptions booking = bookingFor(job, false);
    co_return co_await m_services.parts->useParts(added, booking);
}

// Describes the difference between both versions as one request. With pieces {p1, p2} before and
// {p2, p3} now, p3 is booked and p1 freed; a swapped loaner is returned and the new one taken. A
// request without content makes no call.
QCoro::Task<Job> JobSideEffects::bookHoldings(Job job, std::optional<Job> previous, JobSaveContext context)
{
    // Place, loaner and pieces are booked by the back office in one transaction: one call, and a refusal
    // (a piece used elsewhere) leaves all of them as they were.
    JobBookingRequest request{.jobId = job.id, .jobNumber = job.number, .worker = context.worker};
    job = co_await planStoragePlace(job, previous, context, &request);
    const QString loanerBefore = loanerOf(previous);
    if (job.loanerID != loanerBefore) {
        if (!loanerBefore.isEmpty())
            request.loanersToReturn << loanerBefore;
        if (!job.loanerID.isEmpty())
            request.loanersToTake << job.loanerID;
    }
    const QStringList before = partsOf(previous);
    request.piecesToBook = missingFrom(job.usedParts, before);
    request.piecesToFree = missingFrom(before, job.usedParts);
    if (request.isEmpty())
        co_return job;

    // A copy of the function, so the undo steps below can call it without this object.
    const auto book = m_services.book;
    const JobBookingResult result = co_await book(request);
    // The ledger runs backwards, so the step pushed second, which undoes what was taken, runs
    // before the one that undoes what was released. Both are built from the answer as well as the
    // request, and empty ones are not recorded.
    const JobBookingRequest giveBack = undoingReleased(request, result);
    if (!giveBack.isEmpty())
        m_ledger.push_back({QStringLiteral("Freigegebenes"), [book, giveBack] { return discard(book(giveBack)); }});
    const JobBookingRequest takeBack = undoingTaken(request, result);
    if (!takeBack.isEmpty())
        m_ledger.push_back({QStringLiteral("Gebuchtes"), [book, takeBack] { return discard(book(takeBack)); }});
    // Kept only when pieces moved; otherwise the member stays empty and no warning figure is
    // passed on.
    if (!request.piecesToBook.isEmpty() || !request.piecesToFree.isEmpty())
        m_warningParts = result.warningParts;
    // The list is rebuilt from the pieces already held plus the ids the answer reports as booked,
    // not those requested. In the example above, {p2} is kept and the answer's ids follow it. When
    // pieces are merely freed, the job's list is already right.
    if (!request.piecesToBook.isEmpty()) {
        QStringList kept;
        for (const QString &id : job.usedParts)
            if (before.contains(id))
                kept << id;
        job.usedParts = kept + result.piecesBooked;
    }
    co_return job;
}

// Call this after the job document is written. The steps use members of this object, so it must
// stay alive until the returned task has finished.
QCoro::Task<void> JobSideEffects::finish(Job stored, std::optional<Job> previous, JobSaveContext context,
                                         QStringList picturesToDelete)
{
    // Every step here logs its own failure and touches records of its own: they run side by side.
    std::vector<QCoro::Task<void>> running;
    // QCoro tasks start running when they are called, so filling the list starts the steps and the
    // loop below just waits for them.
    running.push_back(countFigures(stored, previous));
    if (stored.archived) {
        running.push_back(finishArchiving(stored, previous));
    } else {
        // A job taken out of the archive needs its pictures again, so its entries leave the
        // deletion queue.
        if (previous && previous->archived) {
            logger().info(QStringLiteral("reverting finalization of job ") + stored.number);
            running.push_back(removeImagesFromDeletion(stored.id));
        }
        running.push_back(countUsage(stored, previous));
        running.push_back(changeEstimates(stored, previous, context));
    }
    running.push_back(deletePictures(picturesToDelete));
    for (QCoro::Task<void> &step : running)
        co_await std::move(step);
    // Comes after the loop because the steps above can themselves add figures that are owed a
    // recount.
    co_await recountOwed(m_services.statistics.get(), m_scope->storeId());
}

QCoro::Task<void> JobSideEffects::countFigures(Job stored, std::optional<Job> previous)
{
    // One statistics document per year: every figure of this save goes into one change of it.
    StatisticsChanges changes;
    // Counts the move into repair, not each save during it: the status must have changed with this
    // save, and a worker must be set.
    if (statusChanged(stored, previous) && stored.status && stored.status->type == StatusType::inRepair &&
        stored.worker)
        changes.workerInRepair = *stored.worker;
    if (!previous) {
        changes.newJobs = 1;
        changes.newJobsDate = Clock::dateOf(stored.createdAt);
    }
    const QStringList before = partsOf(previous);
    // Compared as sets, so a new order of the same pieces does not count as movement.
    const bool piecesMoved = QSet<QString>(stored.usedParts.cbegin(), stored.usedParts.cend()) !=
        QSet<QString>(before.cbegin(), before.cend());
    // The archiving branch of `prepare` books no pieces, so there is no new figure to report for
    // it.
    const bool refigure = !stored.archived && piecesMoved;
    if (refigure)
        changes.warningParts = m_warningParts;
    // The job is stored: a figure whose change fails is not retried by a save, it is owed a recount.
    const QString shop = m_scope->storeId();
    if (!changes.isEmpty())
        co_await logged(owedWhenFailed(m_services.statistics->changeStatistics(changes), shop, categoriesOf(changes)),
                        QStringLiteral("Statistik: "));
    // Fallback for moved pieces without an answered figure: the figure is then worked out anew by
    // the part repository.
    if (refigure && !m_warningParts)
        co_await logged(
            owedWhenFailed(m_services.parts->reloadWarningStatistics(), shop, StatisticsCategory::warningParts),
            QStringLiteral("Warnteile: "));
}

// The pictures are queued on a save of an already archived job as well. What follows the early
// return belongs to the transition into the archive, so a later save neither advances the
// maintenance nor lowers the projected sales again.
QCoro::Task<void> JobSideEffects::finishArchiving(Job stored, std::optional<Job> previous)
{
    const QStringList images = historyImageIds(stored);
    if (!images.isEmpty())
        co_await markImagesForDeletion(images, stored.id);
    if (previous && previous->archived)
        co_return;
    logger().info(QStringLiteral("finalizing job ") + stored.number + QStringLiteral(" first time"));
    if (stored.maintenanceID && !stored.maintenanceID->isEmpty())
        co_await logged(m_services.maintenances->executedMaintenance(*stored.maintenanceID),
                        QStringLiteral("Wartung konnte nicht fortgeschrieben werden: "));
    std::optional<Kva> newest;
    QString failure;
    try {
        newest = co_await m_services.kvas->getMostRecentKva(stored.id);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!failure.isNull())
        logger().error(QStringLiteral("Kostenvoranschlag konnte nicht gelesen werden: ") + failure);
    // An asked or accepted estimate has its price taken out of the projected sales; with another
    // status, no estimate or a failed read, the figure is left alone.
    if (newest && (newest->statusType == StatusType::kvaAsked || newest->statusType == StatusType::kvaAccepted))
        co_await logged(owedWhenFailed(m_services.statistics->decrementDoubleStatisticsValue(
                                           StatisticsCategory::projectedSales, newest->kvaPrice),
                                       m_scope->storeId(), StatisticsCategory::projectedSales),
                        QStringLiteral("Fehler bei der Umsatzerwartung: "));
}

// Counts differences by id. With faults {E1, E2} before and {E2, E3} now, E3 is counted up and E1
// down, while E2 is untouched even if its text changed. A changed manufacturer is handled alike,
// and empty names are skipped on both sides.
QCoro::Task<void> JobSideEffects::countUsage(Job stored, std::optional<Job> previous)
{
    const QList<Error> before = previous ? previous->error : QList<Error>();
    const QSet<QString> now = faultIds(stored.error);
    const QSet<QString> then = faultIds(before);
    const QString context = QStringLiteral("Zähler: ");
    std::vector<QCoro::Task<bool>> running;
    for (const Error &fault : stored.error)
        if (!then.contains(fault.id))
            running.push_back(logged(m_services.errors->incrementErrorCount(fault.id), context));
    for (const Error &fault : before)
        if (!now.contains(fault.id))
            running.push_back(logged(m_services.errors->incrementErrorCount(fault.id, -1), context));
    const QString manufacturerBefore = previous ? previous->manufacturer : QString();
    if (stored.manufacturer != manufacturerBefore) {
        if (!stored.manufacturer.isEmpty())
            running.push_back(logged(m_services.devices->incrementManufacturerCount(stored.manufacturer), context));
        if (previous && !manufacturerBefore.isEmpty())
            running.push_back(logged(m_services.devices->incrementManufacturerCount(manufacturerBefore, -1), context));
    }
    for (QCoro::Task<bool> &step : running)
        co_await std::move(step);
}

// An estimate from the editor takes precedence: it is updated if it has an id, created if not, and
// the status change is then not applied to the estimates. Without one, a changed status is passed
// on to the first estimate.
QCoro::Task<void> JobSideEffects::changeEstimates(Job stored, std::optional<Job> previous, JobSaveContext context)
{
    const auto kvas = m_services.kvas;
    if (context.kva) {
        const Kva kva = *context.kva;
        // Two branches, not a conditional expression inside co_await: g++ 12 destroys the temporaries of such
        // an expression before the awaited task has read them, and the save crashed here.
        const QString failed = QStringLiteral("Fehler beim erstellen des KVA ");
        if (kva.id) {
            const QString id = *kva.id;
            co_await logged(discard(kvas->updateKva(kva, id)), failed);
        } else {
            co_await logged(discard(kvas->createKva(kva)), failed);
        }
        co_return;
    }
    if (!statusChanged(stored, previous) || !stored.status)
        co_return;
    const Status status = *stored.status;
    const QList<Kva> estimates = stored.kvaData.value_or(QList<Kva>());
    switch (status.type) {
    case StatusType::kvaAsked:
    case StatusType::kvaDeclinedReturn:
    case StatusType::kvaDeclinedTrash:
        // A job without estimates is skipped silently here, whereas accepting without one ends in
        // a logged error from `acceptEstimate`.
        if (!estimates.isEmpty())
            co_await logged(discard(kvas->changeKvaStatus(estimates.first(), status)),
                            QStringLiteral("Fehler beim ändern des KVA "));
        break;
    case StatusType::kvaAccepted: {
        co_await logged(acceptEstimate(kvas, estimates, status, context),
                        QStringLiteral("Fehler beim ändern des KVA "));
        break;
    }
    default:
        break;
    }
}

// Works through the ids one at a time; a failed deletion is logged and does not keep the next
// picture from being deleted.
QCoro::Task<void> JobSideEffects::deletePictures(QStringList ids)
{
    for (const QString &id : ids)
        co_await logged(deleteFile(m_scope, historyImageBucket(), id),
                        QStringLiteral("Bild konnte nicht gelöscht werden: "));
}

QCoro::Task<void> JobSideEffects::markImagesForDeletion(QStringList ids, QString jobId)
{
    // One document carries the ids of the whole call. The shop's database id and the job id are
    // what `deleteQueueEntries` later searches by.
    Json data = Json::object();
    data["storeSpecificDatabase"] = m_scope->databaseId().toStdString();
    data["jobID"] = jobId.toStdString();
    Json images = Json::array();
    for (const QString &id : ids)
        images.push_back(id.toStdString());
    data["imageIDs"] = images;
    co_await logged(createQueueEntry(m_scope, data), QString());
}

QCoro::Task<void> JobSideEffects::removeImagesFromDeletion(QString jobId)
{
    co_await logged(deleteQueueEntries(m_scope, jobId), QString());
}

} // namespace corvalind
