#pragma once

#include "core/utils/app_paths.h"
#include "features/jobs/blocs/job_bloc.h"
#include "repositories/job_repository/job_repo.h"
#include "support/catalogue_fixture.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

namespace corvalind::testing {

// The shop's job repository with a hand on its answers: a page load whose search text is held waits until the
// test lets it go (a slow answer), and every page load is counted. Everything else goes straight through.
class HeldJobs : public JobRepository
{
public:
    explicit HeldJobs(std::shared_ptr<JobRepository> inner)
        : m_inner(std::move(inner))
    { }

    void hold(const QString &text) { m_held.insert(text); }
    void release(const QString &text) { m_held.remove(text); }
    int pageLoads() const { return m_pageLoads; }
    // Search texts in the order their answers went back to the state holder.
    const QStringList &answered() const { return m_answered; }

    QCoro::Task<Page> queryJobs(QString text, bool showArchived, JobQueryOptions options = {}) override;
    QCoro::Task<QList<Job>> listAllJobs() override { return m_inner->listAllJobs(); }
    QCoro::Task<OverviewPage> listJobsByCustomerId(QString customerId, int offset, int count = kPageSize) override
    {
        return m_inner->listJobsByCustomerId(std::move(customerId), offset, count);
    }
    QCoro::Task<OverviewPage> listJobsByMaintenanceId(QString maintenanceId, int offset) override
    {
        return m_inner->listJobsByMaintenanceId(std::move(maintenanceId), offset);
    }
    QCoro::Task<Job> getJobById(QString id) override { return m_inner->getJobById(std::move(id)); }
    QCoro::Task<std::optional<Job>> getJobByReturnCard(QString code) override
    {
        return m_inner->getJobByReturnCard(std::move(code));
    }
    QCoro::Task<std::optional<Job>> getJobByNumber(QString number) override
    {
        return m_inner->getJobByNumber(std::move(number));
    }
    QCoro::Task<qint64> getHighestJobNumber() override { return m_inner->getHighestJobNumber(); }
    QCoro::Task<CsvRows> generateCsvRows() override { return m_inner->generateCsvRows(); }
    QCoro::Task<RecordPage<DeliveryTarget>> queryDeliveryTargets(QString text) override
    {
        return m_inner->queryDeliveryTargets(std::move(text));
    }
    QCoro::Task<void> deleteDeliveryTarget(QString id) override { return m_inner->deleteDeliveryTarget(std::move(id)); }
    QCoro::Task<Job> createJob(Job job, Customer customer, std::optional<Device> device, QString worker, Store store,
                               std::optional<QStringList> imageTrash = {}) override
    {
        return m_inner->createJob(std::move(job), std::move(customer), std::move(device), std::move(worker),
                                  std::move(store), std::move(imageTrash));
    }
    QCoro::Task<CreatedJob> createAndNotify(Job job, Customer customer, std::optional<Device> device, QString worker,
                                            Store store, std::optional<QStringList> imageTrash = {}) override
    {
        return m_inner->createAndNotify(std::move(job), std::move(customer), std::move(device), std::move(worker),
                                        std::move(store), std::move(imageTrash));
    }
    QCoro::Task<Job> updateJob(Job job, JobUpdate update) override
    {
        return m_inner->updateJob(std::move(job), std::move(update));
    }
    QCoro::Task<void> deleteJob(Job job, QString worker = {}) override
    {
        return m_inner->deleteJob(std::move(job), std::move(worker));
    }
    QCoro::Task<QHash<QString, QByteArray>> downloadHistorieImages(QStringList ids) override
    {
        return m_inner->downloadHistorieImages(std::move(ids));
    }
    QCoro::Task<QByteArray> downloadSignature(QString fileId) override
    {
        return m_inner->downloadSignature(std::move(fileId));
    }
    QCoro::Task<void> updateJobCustomer(QString jobId, Customer customer) override
    {
        return m_inner->updateJobCustomer(std::move(jobId), std::move(customer));
    }
    JobStream *job(bool onlyCreated = false) override { return m_inner->job(onlyCreated); }
    void cancelSubscription() override { m_inner->cancelSubscription(); }

private:
    std::shared_ptr<JobRepository> m_inner;
    QSet<QString> m_held;
    QStringList m_answered;
    int m_pageLoads = 0;
};

// A shop on the local server with its preferences in a folder of its own, and a job list state holder over its
// repositories.
class JobListTest : public CatalogueTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<JobBloc> makeBloc();
    // The state holder over the repositories of another scope (a client of an unreachable server), its job
    // repository counted as the shop's is.
    std::shared_ptr<JobBloc> makeBlocOver(const std::shared_ptr<StoreScope> &other, std::shared_ptr<HeldJobs> jobs);
    HeldJobs &jobs() { return *m_jobs; }

    // Jobs written straight as documents (no numbering, no bookings), numbered from `first` upwards.
    QList<Job> seedJobs(int count, int first = 1001, const std::function<void(Job &, int)> &shape = {});
    Job seedJob(Job job);
    Status createStatus(const QString &name, qint64 index, StatusType type = StatusType::defaultStatus);
    Customer createCustomer(const QString &lastName, const QString &email = {});

    // Waits until the state holder has nothing left to do and its status is `status`.
    bool settle(const std::shared_ptr<JobBloc> &bloc, JobStatus status = JobStatus::loaded);

private:
    std::unique_ptr<ScopedAppPaths> m_paths;
    std::shared_ptr<HeldJobs> m_jobs;
};

// The numbers of the jobs, in their order.
QStringList numbersOf(const QList<Job> &jobs);

} // namespace corvalind::testing
