#pragma once

#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/common/user_message.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/error_repository/models/error.h"
#include "repositories/job_repository/models/delivery_note.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/job_repository/models/job_overview.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/store_repository/models/store.h"

#include <QByteArray>
#include <QHash>

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// The filters of the job list besides the search text and the archive switch. Every filter without a
// value adds no condition.
struct JobQueryOptions
{
    int count = kPageSize;
    PageStart start{};
    std::optional<QString> customerId{};
    std::optional<QString> manufacturer{}; // a manufacturer's name
    std::optional<Error> error{}; // jobs that carry this fault
    bool showAllJobs = false; // open and archived together
    bool showAllBranches = true;
    std::optional<QString> branchId{};
    bool showOnlyMyJobs = false;
    std::optional<QString> workerId{};
    std::optional<QStringList> statusWhitelist{}; // status ids; empty means every status
    bool sortUpdatedAt = false; // newest change first instead of highest number first
};

using JobStream = RecordStream<Job>;

// What an update tells besides the job: who saves, the job as the editor loaded it, and the estimate the
// editor created or changed with the customer's choice of positions.
struct JobUpdate
{
    QString worker{};
    Job previous{};
    Customer customer{};
    Store store{};
    std::optional<QString> carrier{};
    std::optional<QStringList> imageTrash{};
    std::optional<QString> trackingNumber{};
    std::optional<Kva> kva{};
    std::optional<QList<KvaGroup>> selectedRequiredPositions{};
    std::optional<QList<KvaGroup>> selectedOptionalPositions{};
    // The job is closed while the customer still has its loaner: the loaner stays booked out to it.
    bool loanerStaysOut = false;
};

// The text a failed status mail gives after the job itself was saved.
inline const QString kNotificationFailed = QStringLiteral("E-Mail-Benachrichtigung konnte nicht versendet werden");

// A new job as stored, and whether a mail to the customer about it failed.
struct CreatedJob
{
    Job job;
    bool notificationFailed = false;
};

// Raised by a save whose job was stored but whose customer mail failed: the caller holds a saved job.
class NotificationFailed : public UserMessage
{
public:
    NotificationFailed()
        : UserMessage(kNotificationFailed)
    { }
};

// The reading side of the job records: the list and its filters, lookups and the realtime stream.
class JobRepository
{
public:
    using Page = RecordPage<Job>;
    using OverviewPage = RecordPage<JobOverview>;

    virtual ~JobRepository() = default;

    // A page of jobs with their statuses resolved.
    virtual QCoro::Task<Page> queryJobs(QString text, bool showArchived, JobQueryOptions options = {}) = 0;
    virtual QCoro::Task<QList<Job>> listAllJobs() = 0;
    virtual QCoro::Task<OverviewPage> listJobsByCustomerId(QString customerId, int offset, int count = kPageSize) = 0;
    virtual QCoro::Task<OverviewPage> listJobsByMaintenanceId(QString maintenanceId, int offset) = 0;
    virtual QCoro::Task<Job> getJobById(QString id) = 0;
    // The open job with the highest number that carries the return card, or none.
    virtual QCoro::Task<std::optional<Job>> getJobByReturnCard(QString code) = 0;
    // The job with that number, archived or not, or none.
    virtual QCoro::Task<std::optional<Job>> getJobByNumber(QString number) = 0;
    // The highest job number in use, compared as numbers; 0 when there is none.
    virtual QCoro::Task<qint64> getHighestJobNumber() = 0;
    virtual QCoro::Task<CsvRows> generateCsvRows() = 0;
    virtual QCoro::Task<RecordPage<DeliveryTarget>> queryDeliveryTargets(QString text) = 0;
    virtual QCoro::Task<void> deleteDeliveryTarget(QString id) = 0;

    // A new job: the next number of the shop's counter, then everything the job books (storage place, loaner,
    // pieces, pictures), then the document. A failed write gives back what was booked and the number.
    virtual QCoro::Task<Job> createJob(Job job, Customer customer, std::optional<Device> device, QString worker,
                                       Store store, std::optional<QStringList> imageTrash = {}) = 0;
    // The same, telling whether the customer's mails about the new job failed (the job stands all the same):
    // for an editor that says so, where createJob only logs it.
    virtual QCoro::Task<CreatedJob> createAndNotify(Job job, Customer customer, std::optional<Device> device,
                                                    QString worker, Store store,
                                                    std::optional<QStringList> imageTrash = {}) = 0;
    // Saves a changed job with what the change books and frees; archiving is a save with `archived` set.
    virtual QCoro::Task<Job> updateJob(Job job, JobUpdate update) = 0;
    // Removes the job and gives back its storage place, loaner and pieces.
    virtual QCoro::Task<void> deleteJob(Job job, QString worker = {}) = 0;
    // The pictures that could be read; one that cannot is logged and left out.
    virtual QCoro::Task<QHash<QString, QByteArray>> downloadHistorieImages(QStringList ids) = 0;
    virtual QCoro::Task<QByteArray> downloadSignature(QString fileId) = 0;

    // Rewrites only the job's copy of its customer.
    virtual QCoro::Task<void> updateJobCustomer(QString jobId, Customer customer) = 0;

    // With onlyCreated, a message about anything but a newly created job carries no job.
    virtual JobStream *job(bool onlyCreated = false) = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
