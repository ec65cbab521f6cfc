#pragma once

#include "repositories/common/awaiting.h"
#include "repositories/common/store_scope.h"
#include "repositories/job_repository/job_bookings.h"
#include "repositories/job_repository/job_notifier.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/store_repository/models/store.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvalind {

class DeviceRepository;
class ErrorRepository;
class KvaRepository;
class LoanerRepository;
class MaintenanceRepository;
class PartRepository;
class StatisticsRepository;
class StoragePlaceRepository;

// The records a job save moves along with the job. Tests and the web server may replace any of them;
// `over` gives the backend implementations of one shop.
struct JobSaveServices
{
    std::shared_ptr<StatisticsRepository> statistics;
    std::shared_ptr<ErrorRepository> errors;
    std::shared_ptr<DeviceRepository> devices;
    std::shared_ptr<KvaRepository> kvas;
    std::shared_ptr<StoragePlaceRepository> storagePlaces;
    std::shared_ptr<LoanerRepository> loaners;
    std::shared_ptr<PartRepository> parts;
    std::shared_ptr<MaintenanceRepository> maintenances;
    std::shared_ptr<JobNotifier> notifier;
    // Books a save's places, loaners and pieces at once (the back office's transaction).
    std::function<QCoro::Task<JobBookingResult>(JobBookingRequest)> book{};

    static JobSaveServices over(ScopePtr scope, std::shared_ptr<JobNotifier> notifier = {});
};

// What a save is told besides the two versions of the job.
struct JobSaveContext
{
    QString worker; // the author of every history entry the save adds
    Store store;
    std::optional<QStringList> imageTrash{}; // history pictures removed in the editor
    std::optional<Kva> kva{}; // the estimate the editor created or changed
    std::optional<QList<KvaGroup>> selectedRequiredPositions{};
    std::optional<QList<KvaGroup>> selectedOptionalPositions{};
    bool loanerStaysOut = false; // see JobUpdate
};

// The side effects of one save, in two halves around the write of the job document.
//
// Before the write (`prepare`) come the effects the job document records: history entries, the storage
// place and loaner bookings, uploaded pictures, the delivery target's address-book id and the booked
// pieces. Each taken booking leaves its inverse in the ledger, so a write that fails gives back exactly
// what this save took (`undo`), and nothing of another save. A failure inside `prepare` gives back what it
// had taken before it is raised.
//
// After the write (`finish`) come the effects nothing in the job depends on: usage counters, statistics,
// estimates, the executed maintenance, the image deletion queue and the deletion of trashed pictures. They
// run only for a job that is stored, so a failed save never counts, executes or deletes anything. Their
// failures are logged and never undo the save.
class JobSideEffects
{
public:
    using Undo = UndoStep;

    struct Prepared
    {
        Job job;
        std::vector<Undo> ledger;
        QStringList picturesToDelete; // deleted once the job is stored
    };

    // One object serves one save: it keeps the ledger of that save while `prepare` runs.
    JobSideEffects(ScopePtr scope, JobSaveServices services);

    QCoro::Task<Prepared> prepare(Job job, std::optional<Job> previous, JobSaveContext context);
    // Runs the ledger backwards; each failure is logged and the next step follows.
    static QCoro::Task<void> undo(std::vector<Undo> ledger);
    QCoro::Task<void> finish(Job stored, std::optional<Job> previous, JobSaveContext context,
                             QStringList picturesToDelete);

    // Books the pieces the job lists and the previous version did not, onto the job; the ids booked.
    QCoro::Task<QStringList> noteUsedParts(Job job, std::optional<Job> previous);

    // The image deletion queue of the main database: archived jobs' history pictures wait there.
    QCoro::Task<void> markImagesForDeletion(QStringList ids, QString jobId);
    QCoro::Task<void> removeImagesFromDeletion(QString jobId);

private:
    QCoro::Task<Job> archive(Job job, JobSaveContext context);
    // Whether the job's status empties its storage place.
    QCoro::Task<bool> clearsStorage(Job job);
    // Adds the place moves of the save to the request; a job whose status empties the place loses it.
    QCoro::Task<Job> planStoragePlace(Job job, std::optional<Job> previous, JobSaveContext context,
                                      JobBookingRequest *request);
    QCoro::Task<Job> addStoragePlaceEntry(Job job, std::optional<Job> previous, QString worker);
    QCoro::Task<Job> storePictures(Job job);
    QCoro::Task<Job> storeDeliveryTarget(Job job, std::optional<Job> previous, QString worker);
    // Place, loaner and pieces in one booking, its inverse in the ledger.
    QCoro::Task<Job> bookHoldings(Job job, std::optional<Job> previous, JobSaveContext context);
    // A place is released only while it still holds the job, so a late release never unlinks another job.
    QCoro::Task<bool> releasePlace(QString place, Job owner);

    QCoro::Task<void> countUsage(Job stored, std::optional<Job> previous);
    QCoro::Task<void> countFigures(Job stored, std::optional<Job> previous);
    QCoro::Task<void> changeEstimates(Job stored, std::optional<Job> previous, JobSaveContext context);
    QCoro::Task<void> finishArchiving(Job stored, std::optional<Job> previous);
    QCoro::Task<void> deletePictures(QStringList ids);

    ScopePtr m_scope;
    JobSaveServices m_services;
    std::vector<Undo> m_ledger;
    QStringList m_picturesToDelete;
    std::optional<qint64> m_warningParts; // the warning figure the booking answered, for the statistics
};

// The status entry's tracking lines: for a status of type deviceSend, the tracking number and the carrier
// the job carries, each on a line of its own; otherwise nothing.
QString trackingText(const Job &job);

// Whether the save changes the job's status (a new job counts as changed when it has one).
bool statusChanged(const Job &job, const std::optional<Job> &previous);

// The entry the system writes: now, by the worker, first in the job's history. A job without a history
// list gets none.
Job withHistoryEntry(Job job, QString message, QString worker, bool isPublic = true);

} // namespace corvalind
