// Recomputing figures of the statistics from the records themselves.
#include "repositories/statistics_repository/appwrite_statistics_repository.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/customer_category.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/store_ids.h"

#include <stdexcept>

namespace corvalind {

using appwrite::Query;

namespace {

constexpr const char *kPartsCollection = backend_ids::collection::kProducts;
constexpr const char *kStatusesCollection = backend_ids::collection::kStatuses;
// Has to stay equal to StatusType::inRepair, because the statuses are filtered by this number in
// their stored "type" field.
constexpr int kInRepair = 5;

QString createdAt() { return QStringLiteral("$createdAt"); }

// How many jobs, archived ones included, match the options, counted past the backend's cap on totals.
QCoro::Task<qint64> countJobs(ScopePtr scope, JobQueryOptions options)
{
    // Set here so that a caller only fills in the filter it counts by. The options arrive by
    // value, so the caller's own object keeps its setting.
    options.showAllJobs = true;
    appwrite::Databases databases(scope->client());
    co_return co_await databases.countDocuments(scope->databaseId(), store_ids::jobs(),
                                                jobListConditions(QString(), true, options, scope->storeId()));
}

// The shop's first moment of a month.
QDateTime monthStart(int year, int month) { return Clock::startOfDay(QDate(year, month, 1)); }

// The records created in [from, to): the upper bound is inclusive on the backend, so it stops a millisecond short.
// The bounds are instants with their offset, so the shop's local month means the same moments on the backend.
QString createdWithin(const QDateTime &from, const QDateTime &to)
{
    return Query::between(createdAt(), toIsoStringUtc(from), toIsoStringUtc(to.addMSecs(-1)));
}

// Only the two categories counted by creation date map to a collection. For others the exception
// comes before the first query, and a caller of getMonthlyCountsOfCollection meets it when
// awaiting the task.
QString collectionOf(StatisticsCategory category)
{
    if (category == StatisticsCategory::newCustomers)
        return store_ids::customers();
    if (category == StatisticsCategory::newJobs)
        return store_ids::jobs();
    throw std::invalid_argument("not implemented");
}

} // namespace

// The collection and the conditions are taken by value, so the coroutine owns them while it is
// suspended in the request.
QCoro::Task<qint64> AppwriteStatisticsRepository::countOf(QString collection, QStringList conditions)
{
    appwrite::Databases databases(m_scope->client());
    co_return co_await databases.countDocuments(m_scope->databaseId(), collection, std::move(conditions));
}

QCoro::Task<QList<qint64>> AppwriteStatisticsRepository::getMonthlyCountsOfCollection(StatisticsCategory category)
{
    const QString collection = collectionOf(category);
    const int year = Clock::today().year();
    QList<qint64> counts;
    // One count per month, awaited in turn, so the list runs from January at index 0. Months still
    // ahead are queried too and keep their place in the list.
    for (int month = 1; month <= kMonthsPerYear; ++month) {
        const QDateTime from = monthStart(year, month);
        // Each month ends where the next begins, so no record falls into two months. For December
        // addMonths(1) gives 1 January of the following year, which needs no special case.
        const QStringList within = {createdWithin(from, from.addMonths(1))};
        counts << co_await countOf(collection, within);
    }
    co_return counts;
}

QCoro::Task<QString> AppwriteStatisticsRepository::mostCommonPlz()
{
    appwrite::Databases databases(m_scope->client());
    // The hash has no dependable order, so this list keeps one. It makes the choice between
    // equally common postcodes repeatable for the same customers.
    QStringList order; // postcodes in the order of their first customer
    QHash<QString, qint64> counts;
    // Customers come by descending number, so "first customer" in the list below means the one
    // with the highest number. Only the postcode field is requested, as nothing else of the
    // customer is needed.
    const QStringList queries = {Query::orderDesc(QStringLiteral("number")), Query::select({QStringLiteral("plz")})};
    co_await databases.forEachPage(m_scope->databaseId(), store_ids::customers(), queries,
                                   [&](std::vector<Json> &page) {
                                       for (const Json &customer : page) {
                                           const QString plz = jsonString(customer, "plz");
                                           if (plz.trimmed().isEmpty())
                                               continue;
                                           // Has to be tested before the increment below, because
                                           // operator[] inserts the postcode and contains() would
                                           // then be true from the start.
                                           if (!counts.contains(plz))
                                               order << plz;
                                           counts[plz] += 1;
                                       }
                                   });
    // A shop without postcodes has none to show.
    if (order.isEmpty())
        co_return QString();
    // Starts with the first entry, which the loop then compares with itself without effect. With
    // counts A 2, B 3, C 3 the choice moves from A to B and then to C.
    QString kept = order.first();
    for (const QString &plz : order) {
        // Between equal counts the later postcode wins.
        if (counts[kept] <= counts[plz])
            kept = plz;
    }
    co_return kept;
}

// Counts for each worker and month the jobs taken into repair, by searching the jobs' history
// messages for the names of the in-repair statuses. Jobs, statuses, the store and its workers are
// all loaded first; the counting afterwards runs in memory without further requests.
QCoro::Task<WorkerStatistics> AppwriteStatisticsRepository::workerStatistics()
{
    appwrite::Databases databases(m_scope->client());
    const int year = Clock::today().year();
    QList<Job> jobs;
    // Jobs are chosen by their creation date, from 1 January up to the start of the next year, not
    // by the date of the history entry that is counted later.
    const QStringList thisYear = {createdWithin(monthStart(year, 1), monthStart(year + 1, 1))};
    co_await databases.forEachPage(
        m_scope->databaseId(), store_ids::jobs(), thisYear, [&jobs](std::vector<Json> &page) {
            for (const Json &document : page) {
                // The try stands inside the loop so that one unreadable job is logged and left out
                // while the rest of the page is still counted.
                try {
                    jobs << JobEntity::fromJson(document);
                } catch (const std::exception &error) {
                    logger().error(QStringLiteral("Auftrag für die Mitarbeiterstatistik nicht lesbar: ") +
                                   QString::fromUtf8(error.what()));
                }
            }
        });

    const QStringList inRepairQuery = {Query::equal(QStringLiteral("type"), kInRepair)};
    const appwrite::DocumentList statuses = co_await databases.listDocuments(
        m_scope->databaseId(), QString::fromLatin1(kStatusesCollection), inRepairQuery);
    // The texts searched for in the history, one for each in-repair status. They must follow the
    // wording with which status changes are recorded there. With no such status the list is empty,
    // nothing matches and all counts stay zero.
    QStringList markers;
    for (const Json &status : statuses.documents)
        markers << QStringLiteral("Der Status wurde auf \"") + jsonString(status, "name");

    // The store document lies in the main database, not in the scope's own one used above. It is
    // read for the team id, from which the workers are listed.
    const Json store = co_await databases.getDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                      m_scope->storeId());
    const QList<Worker> workers = co_await listStoreWorkers(m_scope, jsonString(store, "teamID"));

    // Each worker starts with a zero for every month, so one without repairs still appears in the
    // result, and the increment below finds an existing slot.
    WorkerStatistics counts;
    for (const Worker &worker : workers)
        counts.insert(worker.id, QList<qint64>(kMonthsPerYear, 0));
    for (const Job &job : jobs) {
        for (const JobHistorie &entry : job.historie.value_or(QList<JobHistorie>{})) {
            const bool matches = std::any_of(markers.cbegin(), markers.cend(),
                                             [&](const QString &marker) { return entry.message.contains(marker); });
            if (!matches)
                continue;
            // History entries name the worker by last name while the result is keyed by id, so the
            // name is looked up here. A name that matches no listed worker adds nothing, yet the
            // job is still finished by the break.
            const auto worker = std::find_if(workers.cbegin(), workers.cend(),
                                             [&](const Worker &w) { return w.lastName == entry.worker; });
            // Months count from 1 and list positions from 0, so an entry dated in March raises
            // index 2.
            if (worker != workers.cend())
                counts[worker->id][Clock::dateOf(entry.datum).month() - 1] += 1;
            break; // only the job's most recent change to an in-repair status counts
        }
    }
    co_return counts;
}

// Adds up the prices of the potential estimates whose job exists and is not archived. With
// estimates of 100 and 250 where the second one's job is archived, the result is 100. Each
// estimate costs one job request.
QCoro::Task<double> AppwriteStatisticsRepository::projectedSales()
{
    AppwriteKvaRepository estimates(m_scope);
    AppwriteJobRepository jobs(m_scope);
    const QList<Kva> potential = co_await estimates.listAllPotentialKvas();
    double sum = 0.0;
    for (const Kva &kva : potential) {
        // Declared outside the try so that it is still there for the check below; after a failed
        // read it stays empty and the estimate is passed over.
        std::optional<Job> job;
        try {
            job = co_await jobs.getJobById(kva.jobId);
        } catch (const std::exception &error) {
            // An estimate whose job cannot be read does not count.
            qCDebug(lcConsole) << "Auftrag eines KVA nicht lesbar:" << error.what();
        }
        if (job && !job->archived)
            sum += kva.kvaPrice;
    }
    co_return sum;
}

// The number of jobs of every fault, archived ones included, written into the fault's usage counter.
QCoro::Task<void> AppwriteStatisticsRepository::countFaultsInJobs()
{
    AppwriteErrorRepository faults(m_scope);
    const QList<Error> all = co_await faults.listAllErrorsLocal();
    // Iterates over copies because the list is constant and the counter is changed before saving.
    // Each fault is counted and saved by itself, so an exception midway ends the run with the
    // earlier faults already updated.
    for (Error fault : all) {
        JobQueryOptions options;
        options.error = fault;
        fault.timesUsed = co_await countJobs(m_scope, std::move(options));
        co_await faults.updateError(fault);
    }
}

// Works like countFaultsInJobs, but the jobs are filtered by the manufacturer's name instead of
// the whole record.
QCoro::Task<void> AppwriteStatisticsRepository::countManufacturersInJobs()
{
    AppwriteDeviceRepository devices(m_scope);
    const QList<Manufacturer> all = co_await devices.listAllManufacturers();
    for (Manufacturer manufacturer : all) {
        JobQueryOptions options;
        options.manufacturer = manufacturer.manufacturer;
        manufacturer.timesUsed = co_await countJobs(m_scope, std::move(options));
        co_await devices.updateManufacturer(manufacturer);
    }
}

// Each branch finishes its reading and counting before it writes, so a failed query leaves the
// stored figure as it was. The two "most common" categories for faults and manufacturers write no
// statistics value; they refresh the usage counters on those records instead.
QCoro::Task<void> AppwriteStatisticsRepository::recalculateStatistics(StatisticsCategory category)
{
    // There is no default branch, which lets the compiler warn when a new category is not handled
    // here.
    switch (category) {
    case StatisticsCategory::newCustomers:
    case StatisticsCategory::newJobs: {
        const QList<qint64> counts = co_await getMonthlyCountsOfCollection(category);
        // Monthly categories are stored as an array with January first, which is the order of the
        // counts.
        Json value = Json::array();
        for (qint64 count : counts)
            value.push_back(count);
        co_await setStatisticsValue(category, value);
        co_return;
    }
    case StatisticsCategory::warningParts: {
        const QStringList warning = {Query::equal(QStringLiteral("partStatus"), 1)};
        const qint64 total = co_await countOf(QString::fromLatin1(kPartsCollection), warning);
        co_await setStatisticsValue(category, total);
        co_return;
    }
    case StatisticsCategory::customerCount:
    case StatisticsCategory::supplierCount: {
        // Customers and suppliers share one collection, so both figures come from the same count
        // and differ only in this condition.
        const QStringList which = {supplierCondition(category == StatisticsCategory::supplierCount)};
        const qint64 total = co_await countOf(store_ids::customers(), which);
        co_await setStatisticsValue(category, total);
        co_return;
    }
    case StatisticsCategory::mostCommonPlz: {
        // Without any postcode this is an empty string, which is written as well and so replaces
        // an earlier value.
        const QString plz = co_await mostCommonPlz();
        co_await setStatisticsValue(category, toJson(plz));
        co_return;
    }
    case StatisticsCategory::workerStatistics: {
        const WorkerStatistics counts = co_await workerStatistics();
        // This category is stored as the JSON text of the map, as setStatisticsValue expects, not
        // as a JSON object.
        co_await setStatisticsValue(category, workerStatisticsText(counts).toStdString());
        co_return;
    }
    case StatisticsCategory::projectedSales: {
        const double sum = co_await projectedSales();
        co_await setStatisticsValue(category, sum);
        co_return;
    }
    case StatisticsCategory::mostCommonError:
        co_await countFaultsInJobs();
        co_return;
    case StatisticsCategory::mostCommonManufacturer:
        co_await countManufacturersInJobs();
        co_return;
    case StatisticsCategory::openInvoices:
    case StatisticsCategory::openSum: {
        // Counted from the store's own records, whatever an accounting service would say.
        AppwriteInvoiceRepository invoices(m_scope);
        const QList<Invoice> open = co_await invoices.listAllOpenInvoices();
        if (category == StatisticsCategory::openInvoices) {
            co_await setStatisticsValue(category, qint64(open.size()));
            co_return;
        }
        // Summed in whole cents, because adding doubles builds up rounding errors: 0.10 and 0.20
        // add up as 10 + 20 = 30 and become 0.30 at the end. An invoice with an open sum of 40 on
        // a gross 100 adds 40; without an open sum the gross amount counts.
        qint64 cents = 0;
        for (const Invoice &invoice : open)
            cents += toCents(invoice.openSum.value_or(invoice.sumBrutto));
        co_await setStatisticsValue(category, double(cents) / 100.0);
        co_return;
    }
    case StatisticsCategory::sales: {
        AppwriteInvoiceRepository invoices(m_scope);
        // The monthly amounts are worked out by the invoice repository; here they are only turned
        // into the array that is stored.
        const QList<double> months = co_await invoices.calculateSalesPerMonth();
        Json value = Json::array();
        for (double month : months)
            value.push_back(month);
        co_await setStatisticsValue(category, value);
        co_return;
    }
    }
}

} // namespace corvalind
