// The write side of the job repository: creating, saving and deleting a job with everything it books.

#include "appwrite/storage.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "core/utils/document_id.h"
#include "repositories/common/awaiting.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"
#include "repositories/customer_repository/entities/customer_entity.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/job_repository/job_bookings.h"
#include "repositories/kva_repository/kva_repo.h"
#include "repositories/loaner_repository/loaner_repo.h"
#include "repositories/part_repository/part_repo.h"
#include "repositories/statistics_repository/figure_recounts.h"
#include "repositories/statistics_repository/statistics_repo.h"
#include "repositories/storage_place_repository/storage_place_repo.h"
#include "repositories/store_repository/number_counters.h"

namespace corvalind {

namespace {

// Rethrows the held exception, the only way to get at the text inside an exception_ptr. What does
// not derive from std::exception yields the fixed text, so the log line is never blank for an
// unknown type. The pointer must not be null; each caller tests it first.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unbekannter Fehler");
    }
}

QString quoted(const QString &text) { return u'"' + text + u'"'; }

QString statusNotice(const QString &name)
{
    return QStringLiteral("Der Kunde wurde über den Status ") + quoted(name) + QStringLiteral(" benachrichtigt");
}

// The shop's figure of products at their warning level after pieces went back to stock: as the back office
// counted it, or counted anew when it did not answer one.
QCoro::Task<void> noteWarningParts(JobSaveServices services, std::optional<qint64> warningParts)
{
    if (!warningParts) {
        co_await services.parts->reloadWarningStatistics();
        co_return;
    }
    StatisticsChanges changes;
    changes.warningParts = warningParts;
    co_await services.statistics->changeStatistics(changes);
}

} // namespace

// The scope is copied into both arguments rather than moved: their evaluation order is
// unspecified, so a move into one could leave the other with an empty pointer.
AppwriteJobRepository::AppwriteJobRepository(ScopePtr scope, std::shared_ptr<JobNotifier> notifier)
    : AppwriteJobRepository(scope, JobSaveServices::over(scope, std::move(notifier)))
{ }

AppwriteJobRepository::AppwriteJobRepository(ScopePtr scope, JobSaveServices services)
    : RecordRepository(std::move(scope))
    , m_services(std::move(services))
{ }

// Create and update both answer with the job as the server returned it, not the one passed in, so
// callers must go on with the result. The resolved status is handed to fromJson from the job. On
// create, job.id must be set already, because it becomes the document id.
QCoro::Task<Job> AppwriteJobRepository::writeJob(Job job, Customer customer, bool create)
{
    appwrite::Databases databases(client());
    Json data = JobEntity::toJson(job, storeId(), customer);
    if (create) {
        const Json created = co_await databases.createDocument(databaseId(), collection(), job.id, data);
        co_return JobEntity::fromJson(created, job.status);
    }
    // The link to an outside estimate is the repairer's and the decision's to set: an editor opened before the
    // estimate arrived would unlink it with its save.
    data.erase("externalKvaID");
    const Json updated = co_await databases.updateDocument(databaseId(), collection(), job.id, data);
    co_return JobEntity::fromJson(updated, job.status);
}

QCoro::Task<Job> AppwriteJobRepository::createJob(Job job, Customer customer, std::optional<Device> device,
                                                  QString worker, Store store, std::optional<QStringList> imageTrash)
{
    const CreatedJob created = co_await createAndNotify(job, customer, device, worker, store, imageTrash);
    co_return created.job;
}

// Runs in a fixed order: reserve the number, book through prepare, write the document, finish the
// figures, then mail. Up to and including the write, a failure is rolled back and rethrown; after
// it the job stands. The reservation lies outside the try, because when it fails there is nothing
// to give back yet.
QCoro::Task<CreatedJob> AppwriteJobRepository::createAndNotify(Job job, Customer customer, std::optional<Device> device,
                                                               QString worker, Store store,
                                                               std::optional<QStringList> imageTrash)
{
    const qint64 number = co_await reserveNextNumber(scope(), NumberCounter::job);
    // The id is made here so that everything booked before the document exists already names the job.
    const Job numbered = job.copyWith(
        {.customerId = customer.id, .id = newDocumentId(), .number = QString::number(number)});
    const JobSaveContext context{.worker = worker, .store = store, .imageTrash = imageTrash};
    JobSideEffects effects(scope(), m_services);

    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and the rollback has to await. The same pattern returns in the methods below.
    std::exception_ptr failure;
    JobSideEffects::Prepared prepared;
    Job stored;
    try {
        // There is no earlier job to compare with, hence the nullopt. The document is written from
        // prepared.job, not from numbered, so that changes made while booking reach the store.
        prepared = co_await effects.prepare(numbered, std::nullopt, context);
        stored = co_await writeJob(prepared.job, customer, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger().error(failureText(failure));
        // Bookings are undone first, then the document is removed, and the number goes back last,
        // after the attempt to remove the document that may carry it. If prepare itself threw,
        // prepared is still default constructed, and so is the ledger handed over here.
        co_await JobSideEffects::undo(std::move(prepared.ledger));
        // The write may have stored the job although its answer was lost.
        try {
            // NotFoundError is the ordinary case here, a write that never arrived, and stays
            // silent. Other standard exceptions are only logged, so that the number is still
            // released and the caller gets the original failure instead of this one.
            co_await deleteRecord(numbered.id);
        } catch (const NotFoundError &) {
        } catch (const std::exception &error) {
            logger().error(QStringLiteral("Auftrag konnte nicht entfernt werden: ") + QString::fromUtf8(error.what()));
        }
        co_await logged(discard(releaseReservedNumber(scope(), NumberCounter::job, number)),
                        QStringLiteral("Auftragsnummer konnte nicht freigegeben werden: "));
        std::rethrow_exception(failure);
    }
    logger().info(QStringLiteral("Created new job with number ") + stored.number + QStringLiteral(" and returnCard ") +
                  stored.returnCard.value_or(QStringLiteral("null")));
    // From here the job exists: counters and statistics that fail are logged, never reported; a failed mail is
    // told to the caller.
    co_await effects.finish(stored, std::nullopt, context, prepared.picturesToDelete);
    co_return co_await notifyOnCreation(stored, customer, device, worker, store);
}

// Adds the message to the job's history and writes the whole job a second time, as an update, so
// the document must exist already. Callers have to continue with the returned job: a later write
// from the older copy would store a history without this entry.
QCoro::Task<Job> AppwriteJobRepository::noteNotification(Job job, Customer customer, QString message, QString worker)
{
    if (!job.historie)
        job.historie = QList<JobHistorie>();
    job = withHistoryEntry(job, message, worker);
    co_return co_await writeJob(job, customer, false);
}

// Sends up to two mails, the confirmation and, for a job whose status asks for an estimate, the
// estimate. They are independent: a failure of the first is noted and the second is still tried.
// The failed flag also covers a history entry that could not be written after its mail had left.
QCoro::Task<CreatedJob> AppwriteJobRepository::notifyOnCreation(Job job, Customer customer,
                                                                std::optional<Device> device, QString worker,
                                                                Store store)
{
    // The name comes from the resolved status, else from the job's statusName, else it is the word
    // null. With no status and statusName Offen, the entry reads: Der Kunde wurde über den Status
    // "Offen" benachrichtigt.
    const QString statusName = job.status ? job.status->name : job.statusName.value_or(QStringLiteral("null"));
    std::exception_ptr failure;
    try {
        if (co_await m_services.notifier->sendJobEmail(job, customer, device, store))
            job = co_await noteNotification(job, customer, statusNotice(statusName), worker);
    } catch (...) {
        failure = std::current_exception();
    }
    bool failed = false;
    if (failure) {
        logger().error(failureText(failure));
        failed = true;
    }
    // Without a resolved status the type is unknown, so the estimate mail is skipped even when
    // statusName is filled.
    if (!job.status || job.status->type != StatusType::kvaAsked)
        co_return CreatedJob{job, failed};
    // Cleared because it may still hold the first mail's exception, which would otherwise be
    // logged again after a successful second mail.
    failure = nullptr;
    try {
        const std::optional<Kva> kva = co_await m_services.kvas->getMostRecentKva(job.id);
        if (co_await m_services.notifier->sendKVAEmail(kva, job, customer, store))
            job = co_await noteNotification(
                job, customer, QStringLiteral("Der Kunde wurde über den Kostenvoranschlag benachrichtigt"), worker);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger().error(failureText(failure));
        failed = true;
    }
    co_return CreatedJob{job, failed};
}

// Books the difference to update.previous, writes, finishes the figures and then mails. An
// exception other than NotificationFailed from the prepare or write step means the save did not
// complete; NotificationFailed comes only after the document was written.
QCoro::Task<Job> AppwriteJobRepository::updateJob(Job job, JobUpdate update)
{
    // Copied before prepare and the write, so the mail decision at the end rests on the status the
    // caller passed in.
    const std::optional<Status> status = job.status;
    job.customerId = update.customer.id;
    if (update.trackingNumber)
        job.trackingNumber = update.trackingNumber;
    if (update.carrier)
        job.deliveryService = update.carrier;
    const JobSaveContext context{.worker = update.worker,
                                 .store = update.store,
                                 .imageTrash = update.imageTrash,
                                 .kva = update.kva,
                                 .selectedRequiredPositions = update.selectedRequiredPositions,
                                 .selectedOptionalPositions = update.selectedOptionalPositions,
                                 .loanerStaysOut = update.loanerStaysOut};
    JobSideEffects effects(scope(), m_services);
    // Stands outside the try: when prepare throws, the exception goes straight to the caller, with
    // no write and no undo from here.
    JobSideEffects::Prepared prepared = co_await effects.prepare(job, update.previous, context);

    std::exception_ptr failure;
    Job stored;
    try {
        stored = co_await writeJob(prepared.job, update.customer, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger().error(failureText(failure));
        // Only the bookings are taken back. Unlike in createAndNotify no document is deleted,
        // since this one existed before the save.
        co_await JobSideEffects::undo(std::move(prepared.ledger));
        std::rethrow_exception(failure);
    }
    // The estimates are no part of the job document: the written job has none, but accepting one needs them.
    stored.kvaData = prepared.job.kvaData;
    co_await effects.finish(stored, update.previous, context, prepared.picturesToDelete);

    // A mail needs a changed status id, a resolved status, and either its notification flag or the
    // type kvaAsked. Going from s1 to a kvaAsked status s2 mails even with the flag off; saving s1
    // again as s1 never does.
    if (stored.statusId == update.previous.statusId || !status ||
        !(status->notification || status->type == StatusType::kvaAsked))
        co_return stored;
    try {
        stored = co_await notifyStatusChange(stored, *status, update);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger().error(failureText(failure));
        // The cause stays in the log and the caller gets the fixed text. The exception type is
        // what tells it that the job is stored and must not be treated as unsaved.
        throw NotificationFailed();
    }
    co_return stored;
}

// Sends exactly one kind of mail, chosen by the status type, and writes a history entry only if
// one left. Failures are not caught here; updateJob turns them into NotificationFailed.
QCoro::Task<Job> AppwriteJobRepository::notifyStatusChange(Job job, Status status, JobUpdate update)
{
    bool sent = false;
    if (status.type == StatusType::kvaAsked) {
        const std::optional<Kva> kva = co_await m_services.kvas->getMostRecentKva(job.id);
        sent = co_await m_services.notifier->sendKVAEmail(kva, job, update.customer, update.store);
    } else {
        sent = co_await m_services.notifier->sendStatusNotificationEmail(job, update.customer, status, update.store,
                                                                         update.carrier, update.trackingNumber);
    }
    if (!sent)
        co_return job;
    // The status text is used for the estimate mail too. For status Versendet with tracking number
    // 123 and no carrier, the entry has two lines: the notice naming "Versendet", then
    // Trackingnummer: 123.
    QString message = statusNotice(status.name);
    if (update.trackingNumber)
        message += QStringLiteral("\nTrackingnummer: ") + *update.trackingNumber;
    if (update.carrier)
        message += QStringLiteral("\nDienstleister: ") + *update.carrier;
    co_return co_await noteNotification(job, update.customer, message, update.worker);
}

// Tells a retry from a job that was already gone. If the first call ends without an answer, the id
// is remembered and the error passed on; the second call then gets deleted = false, finds the id
// and returns normally. Without that memory the same answer raises NotFoundError.
QCoro::Task<JobDeletion> AppwriteJobRepository::deleteWithHoldings(Job job, QString worker)
{
    JobDeletion deletion;
    try {
        deletion = co_await deleteJobWithHoldings(scope(), job.id, job.number, worker);
    } catch (const UserMessage &) {
        m_unansweredDeletes.remove(job.id); // answered: refused, and nothing was done
        throw;
    } catch (...) {
        m_unansweredDeletes.insert(job.id);
        throw;
    }
    // Reads and clears the mark in one step, and does so after a successful delete as well, so a
    // later delete of the same id is not taken for a retry.
    const bool earlierAttempt = m_unansweredDeletes.remove(job.id);
    if (!deletion.deleted && !earlierAttempt)
        throw NotFoundError(QStringLiteral("Der Auftrag ") + job.number + QStringLiteral(" ist bereits gelöscht."));
    co_return deletion;
}

// The figures are touched only once the deletion is confirmed. A first attempt that threw never
// reached them, which is why a retry may lower them without counting twice.
QCoro::Task<void> AppwriteJobRepository::deleteJob(Job job, QString worker)
{
    // Only what the stored job still holds is given back: pieces, place or loaner another job took meanwhile
    // stay with that job. A retry after a lost answer goes on with the figures below.
    const JobDeletion deletion = co_await deleteWithHoldings(job, worker);
    if (!deletion.piecesFreed.isEmpty())
        co_await logged(owedWhenFailed(noteWarningParts(m_services, deletion.warningParts), storeId(),
                                       StatisticsCategory::warningParts),
                        QStringLiteral("Teile konnten nicht freigegeben werden: "));
    // Lowers the figure of the day the job was created, not of today: a job created on 3 March and
    // deleted on 10 March is taken off 3 March.
    co_await logged(owedWhenFailed(m_services.statistics->decrementStatisticsValue(StatisticsCategory::newJobs,
                                                                                   Clock::dateOf(job.createdAt)),
                                   storeId(), StatisticsCategory::newJobs),
                    QStringLiteral("Statistik neuer Aufträge: "));
    // Comes last, after both figures above have passed through owedWhenFailed for the same store.
    co_await recountOwed(m_services.statistics.get(), storeId());
}

// Loads one picture after the other, and a failed one does not stop the rest. The result can hold
// fewer entries than ids, so callers must look up each id rather than rely on the count; an empty
// list gives an empty hash.
QCoro::Task<QHash<QString, QByteArray>> AppwriteJobRepository::downloadHistorieImages(QStringList ids)
{
    appwrite::Storage storage(client());
    const QString bucket = QString::fromLatin1(backend_ids::bucket::kHistoryImages);
    QHash<QString, QByteArray> images;
    for (const QString &id : ids) {
        QString failure;
        try {
            images.insert(id, co_await storage.download(bucket, id));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isNull())
            logger().error(failure);
    }
    co_return images;
}

// A failed download is raised to the caller here, unlike for the history pictures, because there
// is no partial result to return.
QCoro::Task<QByteArray> AppwriteJobRepository::downloadSignature(QString fileId)
{
    appwrite::Storage storage(client());
    co_return co_await storage.download(QString::fromLatin1(backend_ids::bucket::kSignatures), fileId);
}

} // namespace corvalind
