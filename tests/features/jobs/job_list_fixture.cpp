/*
 * Gives the job list tests a state holder over server-backed repositories, with page loads that
 * can be counted and held back. SetUp wraps the job repository once, and makeBloc hands that same
 * wrapper to each state holder, so a test steers running searches through jobs(). The seeding
 * helpers wait for the server's answer and return the stored record with its id.
 */
#include "job_list_fixture.h"

#include "appwrite/databases.h"
#include "core/cache.h"
#include "corvalind/backend_ids.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace corvalind::testing {

QCoro::Task<JobRepository::Page> HeldJobs::queryJobs(QString text, bool showArchived, JobQueryOptions options)
{
    // Counted on entry, so held and failing loads are included.
    ++m_pageLoads;
    Page page = co_await m_inner->queryJobs(text, showArchived, options);
    // The query has already run, so only its answer is held. Texts match exactly: with "a" held, a
    // later "ab" overtakes it.
    while (m_held.contains(text))
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    m_answered << text;
    co_return page;
}

void JobListTest::SetUp()
{
    CatalogueTest::SetUp();
    // The folder is in place before the cache is cleared and loaded, so that preferences of an
    // earlier test do not carry over.
    m_paths = std::make_unique<ScopedAppPaths>();
    cache().clearForTests();
    loadCache();
    m_jobs = std::make_shared<HeldJobs>(std::make_shared<AppwriteJobRepository>(scope()));
}

void JobListTest::TearDown()
{
    // Undone in reverse order, with the base last because the repository works through its scope.
    m_jobs.reset();
    cache().clearForTests();
    m_paths.reset();
    CatalogueTest::TearDown();
}

std::shared_ptr<JobBloc> JobListTest::makeBloc() { return makeBlocOver(scope(), m_jobs); }

std::shared_ptr<JobBloc> JobListTest::makeBlocOver(const std::shared_ptr<StoreScope> &other,
                                                   std::shared_ptr<HeldJobs> jobs)
{
    return std::make_shared<JobBloc>(
        JobListRepositories{.jobs = std::move(jobs),
                            .kvas = std::make_shared<AppwriteKvaRepository>(other),
                            .customers = std::make_shared<AppwriteCustomerRepository>(other),
                            .invoiceFigures = std::make_shared<AppwriteJobInvoiceFigures>(other),
                            .branches = std::make_shared<AppwriteBranchRepository>(other),
                            .statuses = std::make_shared<AppwriteStatusRepository>(other)});
}

Job JobListTest::seedJob(Job job)
{
    appwrite::Databases databases(client());
    const Json written = await(databases.createDocument(shop().databaseId,
                                                        QString::fromLatin1(backend_ids::collection::kJobs),
                                                        u"unique()"_s, JobEntity::toJson(job, shop().storeId)));
    // The status is handed over separately, from the job passed in.
    return JobEntity::fromJson(written, job.status);
}

QList<Job> JobListTest::seedJobs(int count, int first, const std::function<void(Job &, int)> &shape)
{
    QList<Job> seeded;
    for (int i = 0; i < count; ++i) {
        Job job;
        job.number = QString::number(first + i);
        // Runs from iPhone 8 to iPhone 14, then starts over at i = 7.
        job.modell = u"iPhone %1"_s.arg(i % 7 + 8);
        job.customer = u"Kim Muster"_s;
        // Called after the defaults, so it can replace each of them, the number included. An empty
        // function must not be called.
        if (shape)
            shape(job, i);
        seeded << seedJob(job);
    }
    return seeded;
}

Status JobListTest::createStatus(const QString &name, qint64 index, StatusType type)
{
    Status status;
    status.name = name;
    status.index = index;
    status.type = type;
    return await(AppwriteStatusRepository(scope()).createStatus(status));
}

Customer JobListTest::createCustomer(const QString &lastName, const QString &email)
{
    Customer customer;
    customer.firstName = u"Kim"_s;
    customer.lastName = lastName;
    // An empty text leaves the field unset instead of storing an empty address.
    if (!email.isEmpty())
        customer.email = email;
    return await(AppwriteCustomerRepository(scope()).createCustomer(customer));
}

bool JobListTest::settle(const std::shared_ptr<JobBloc> &bloc, JobStatus status)
{
    // The status alone may be left over from an earlier load while events are still waiting, so
    // the holder must be idle too.
    return waitUntil([&] { return bloc->isIdle() && bloc->state().status == status; });
}

QStringList numbersOf(const QList<Job> &jobs)
{
    QStringList numbers;
    for (const Job &job : jobs)
        numbers << job.number;
    return numbers;
}

} // namespace corvalind::testing
