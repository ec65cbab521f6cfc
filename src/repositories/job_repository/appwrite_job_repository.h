#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/job_repository/job_bookings.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/job_repository/job_side_effects.h"

#include <QHash>
#include <QSet>

namespace corvalind {

struct JobRecords
{
    using Model = Job;
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kJobs;
    static QStringList order() { return {appwrite::Query::orderDesc(QStringLiteral("number"))}; }
    static Job fromJson(const Json &json) { return JobEntity::fromJson(json); }
    static Json toJson(const Job &job, const QString &storeId) { return JobEntity::toJson(job, storeId); }
};

inline constexpr const char *kDeliveryTargetCollection = backend_ids::collection::kDeliveryTargets;

// The queries of one page of the job list at an offset, in the order they are sent: the page, the order, then
// the conditions.
QStringList jobListQueries(const QString &text, bool showArchived, const JobQueryOptions &options,
                           const QString &storeId);
// The conditions alone, in the same order. A fault filter matches the fault as the shop's jobs embed it, store
// id included.
QStringList jobListConditions(const QString &text, bool showArchived, const JobQueryOptions &options,
                              const QString &storeId);

// The conditions that keep archived jobs out; a job that never had the key counts as open.
QString openJobsCondition();

// Whether a realtime message tells of a newly created document.
bool isCreationMessage(const appwrite::RealtimeMessage &message);

class AppwriteJobRepository
    : public RecordRepository<JobRecords>
    , public JobRepository
{
public:
    using Page = JobRepository::Page;
    explicit AppwriteJobRepository(ScopePtr scope, std::shared_ptr<JobNotifier> notifier = {});
    AppwriteJobRepository(ScopePtr scope, JobSaveServices services);

    QCoro::Task<Page> queryJobs(QString text, bool showArchived, JobQueryOptions options = {}) override;
    QCoro::Task<QList<Job>> listAllJobs() override;
    QCoro::Task<OverviewPage> listJobsByCustomerId(QString customerId, int offset, int count = kPageSize) override;
    QCoro::Task<OverviewPage> listJobsByMaintenanceId(QString maintenanceId, int offset) override;
    QCoro::Task<Job> getJobById(QString id) override { return getRecord(std::move(id)); }
    QCoro::Task<std::optional<Job>> getJobByReturnCard(QString code) override;
    QCoro::Task<std::optional<Job>> getJobByNumber(QString number) override;
    QCoro::Task<qint64> getHighestJobNumber() override;
    QCoro::Task<CsvRows> generateCsvRows() override;
    QCoro::Task<RecordPage<DeliveryTarget>> queryDeliveryTargets(QString text) override;
    QCoro::Task<void> deleteDeliveryTarget(QString id) override;
    QCoro::Task<void> updateJobCustomer(QString jobId, Customer customer) override;
    QCoro::Task<Job> createJob(Job job, Customer customer, std::optional<Device> device, QString worker, Store store,
                               std::optional<QStringList> imageTrash = {}) override;
    QCoro::Task<CreatedJob> createAndNotify(Job job, Customer customer, std::optional<Device> device, QString worker,
                                            Store store, std::optional<QStringList> imageTrash = {}) override;
    QCoro::Task<Job> updateJob(Job job, JobUpdate update) override;
    QCoro::Task<void> deleteJob(Job job, QString worker = {}) override;
    QCoro::Task<QHash<QString, QByteArray>> downloadHistorieImages(QStringList ids) override;
    QCoro::Task<QByteArray> downloadSignature(QString fileId) override;

    JobStream *job(bool onlyCreated = false) override;
    void cancelSubscription() override { RecordRepository::cancelSubscription(); }

    // Every job of the customer: those that name it by id, and those whose copy of a customer holds its id.
    QCoro::Task<QStringList> jobIdsOfCustomer(QString customerId);

    // One page of a whole-collection read of the jobs.
    virtual QCoro::Task<appwrite::DocumentList> listJobDocuments(QStringList queries);

private:
    // Every job in the family's order, each read by `read`.
    template <class Record>
    QCoro::Task<QList<Record>> everyJob(QStringList queries, std::function<Record(const Json &)> read);
    // Writes the document and reads it back, keeping the status record the caller resolved.
    QCoro::Task<Job> writeJob(Job job, Customer customer, bool create);
    // Adds the entry that a customer mail left, and stores it.
    QCoro::Task<Job> noteNotification(Job job, Customer customer, QString message, QString worker);
    QCoro::Task<CreatedJob> notifyOnCreation(Job job, Customer customer, std::optional<Device> device, QString worker,
                                             Store store);
    QCoro::Task<Job> notifyStatusChange(Job job, Status status, JobUpdate update);
    // The back office's delete of the job with what it holds. A delete whose answer never arrived may have
    // happened: its retry that finds the job gone finishes it, any other delete of a job that is gone fails.
    QCoro::Task<JobDeletion> deleteWithHoldings(Job job, QString worker);

    JobSaveServices m_services;
    QSet<QString> m_unansweredDeletes;

    // The statuses of the ids, from the cache while fresh, else loaded and cached; an id whose status
    // cannot be loaded is logged and left out.
    QCoro::Task<QHash<QString, Status>> resolveStatuses(QStringList ids);
};

} // namespace corvalind
