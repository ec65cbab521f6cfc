/*
 * Builds the queries that select jobs and delivery targets, runs them against the Appwrite
 * database and turns the documents into records. The job list goes from options to conditions to
 * one page of documents, then resolves the statuses which that page names, and only then reads the
 * jobs. Pages of overviews and delivery targets go through listAs, while reads of the whole
 * collection go through everyJob and listJobDocuments. Loaded statuses are shared between calls
 * through the application cache. A job that cannot be read becomes a marked row in the list, and
 * the same mark makes the CSV export refuse.
 */
#include "repositories/job_repository/appwrite_job_repository.h"

#include "core/cache.h"
#include "core/logger.h"
#include "core/utils/search_filters.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"
#include "repositories/customer_repository/entities/customer_entity.h"
#include "repositories/error_repository/entities/error_entity.h"
#include "repositories/status_repository/appwrite_status_repository.h"

#include <algorithm>

namespace corvalind {

using appwrite::Query;

namespace {

using StatusCache = QHash<QString, CacheWrap<Status>>;

// The customer field holds the embedded customer text, so a search can match what is written in
// that text too. The list is built at the first call and lives on, which keeps the returned
// reference valid.
const QStringList &jobSearchKeys()
{
    static const QStringList keys = {QStringLiteral("number"),   QStringLiteral("modell"), QStringLiteral("storage"),
                                     QStringLiteral("customer"), QStringLiteral("status"), QStringLiteral("imei")};
    return keys;
}

// Arguments are taken by value because the coroutine suspends at the request, and references to a
// caller's temporaries could dangle by then; the held scope also outlives the wait. Nothing is
// caught here: if read throws for one document, the whole page fails, unlike the rows made by
// listedJob.
template <class Record, class Read>
QCoro::Task<RecordPage<Record>> listAs(ScopePtr scope, QString collectionId, QStringList queries, Read read)
{
    appwrite::Databases databases(scope->client());
    const appwrite::DocumentList list = co_await databases.listDocuments(scope->databaseId(), collectionId, queries);
    QList<Record> records;
    records.reserve(qsizetype(list.documents.size()));
    for (const Json &document : list.documents)
        records << read(document);
    // The total comes from the backend's answer and can exceed the number of records on this page.
    co_return RecordPage<Record>{list.total, std::move(records)};
}

// The second half searches for the id inside the embedded customer text. It finds jobs without a
// customerID only as long as that text carries the id, which updateJobCustomer and
// JobEntity::toJson must therefore keep writing.
QString jobsOfCustomerCondition(const QString &customerId)
{
    return Query::or_({Query::equal(QStringLiteral("customerID"), customerId),
                       Query::contains(QStringLiteral("customer"), customerId)});
}

// A stored number is a decimal text (older documents: a number); anything else counts as none.
std::optional<qint64> storedNumber(const Json &document)
{
    if (doc::isMissing(document, "number"))
        return std::nullopt;
    bool ok = false;
    // "1042" and " 1042 " both give 1042; "A1042" fails the conversion and gives none.
    const qint64 number = doc::textForm(document.at("number")).trimmed().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// One document the application cannot read costs only its own row: the rest of the page still lists.
Job listedJob(const Json &document, const std::optional<Status> &status)
{
    try {
        return JobEntity::fromJson(document, status);
    } catch (const std::exception &error) {
        const QString reason = QString::fromUtf8(error.what());
        const Job job = JobEntity::unreadable(document, reason);
        // The three texts are filled in by one call, so a "%1" inside a number or reason is not
        // taken for a placeholder, as it could be with chained calls.
        logger().warning(QStringLiteral("Auftrag %1 (Nummer %2) nicht lesbar: %3").arg(job.id, job.number, reason));
        return job;
    }
}

} // namespace

QString openJobsCondition()
{
    // Both halves are needed: a comparison with false does not match a document whose archived
    // field is null.
    return Query::or_({Query::equal(QStringLiteral("archived"), false), Query::isNull(QStringLiteral("archived"))});
}

QStringList jobListQueries(const QString &text, bool showArchived, const JobQueryOptions &options,
                           const QString &storeId)
{
    // With a count of 25 and a start offset of 50, the page holds the 51st to 75th match. The
    // number is sorted as text here, so "999" comes before "1000" in descending order.
    QStringList queries = {
        Query::limit(options.count), Query::offset(options.start.offset),
        Query::orderDesc(options.sortUpdatedAt ? QStringLiteral("$updatedAt") : QStringLiteral("number"))};
    return queries << jobListConditions(text, showArchived, options, storeId);
}

// Each condition is added only when its option is set, and all the added ones must hold together.
// An option left out widens the result and never empties it.
QStringList jobListConditions(const QString &text, bool showArchived, const JobQueryOptions &options,
                              const QString &storeId)
{
    QStringList queries;
    if (options.customerId)
        queries << Query::equal(QStringLiteral("customerID"), *options.customerId);
    if (options.manufacturer)
        queries << Query::equal(QStringLiteral("manufacturer"), *options.manufacturer);
    // This compares with the text that JobEntity::toJson stores for a fault. Both sides use
    // ErrorEntity::embeddedText with the store id, so a change to that text has to reach the
    // stored jobs too, or the filter stops finding them.
    if (options.error)
        queries << Query::contains(QStringLiteral("error"), ErrorEntity::embeddedText(*options.error, storeId));
    // Either switch lifts the restriction, so showArchived adds archived jobs to the open ones and
    // does not list them alone.
    if (!options.showAllJobs && !showArchived)
        queries << openJobsCondition();
    // A job without a branch is listed for every branch. If no branchId is given, the filter is
    // dropped even when showAllBranches is false.
    if (!options.showAllBranches && options.branchId)
        queries << Query::or_({Query::equal(QStringLiteral("branchID"), *options.branchId),
                               Query::equal(QStringLiteral("branchID"), QString()),
                               Query::isNull(QStringLiteral("branchID"))});
    if (options.showOnlyMyJobs && options.workerId)
        queries << Query::equal(QStringLiteral("worker"), *options.workerId);
    appendSearchTerms(queries, withoutEmptyTerms(generateFilters(jobSearchKeys(), text)));
    // An empty whitelist means no restriction, not an empty result.
    if (options.statusWhitelist && !options.statusWhitelist->isEmpty())
        queries << Query::equal(QStringLiteral("statusID"), *options.statusWhitelist);
    return queries;
}

bool isCreationMessage(const appwrite::RealtimeMessage &message)
{
    // An event such as "documents.42.create" matches, one ending in ".update" does not. A message
    // without events counts as no creation.
    return std::any_of(message.events.begin(), message.events.end(),
                       [](const QString &event) { return event.endsWith(QLatin1String(".create")); });
}

// The ids are handled one after another, and a failure affects only its own id. Callers must
// expect ids missing from the result.
QCoro::Task<QHash<QString, Status>> AppwriteJobRepository::resolveStatuses(QStringList ids)
{
    QHash<QString, Status> resolved;
    for (const QString &id : ids) {
        StatusCache cached = cache().get<StatusCache>(cache_keys::status).value_or(StatusCache());
        // An expired entry is treated like a missing one: the status is loaded again and the
        // insert below replaces the entry.
        if (const auto hit = cached.constFind(id); hit != cached.constEnd() && hit->isFresh()) {
            resolved.insert(id, hit->value);
            continue;
        }
        QString failure;
        try {
            AppwriteStatusRepository statuses(scope());
            const Status status = co_await statuses.getStatusById(id);
            resolved.insert(id, status);
            // Read again: another page may have cached statuses while this one loaded.
            cached = cache().get<StatusCache>(cache_keys::status).value_or(StatusCache());
            cached.insert(id, CacheWrap<Status>(CacheDuration::minutes5, status));
            // The whole map is written back. There is no co_await between reading it again and
            // this put, so no other coroutine on this thread can add a status in between and lose
            // it.
            cache().put(cache_keys::status, cached);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // An exception with an empty message still gives a non-null text, so isNull tells a
        // failure from success where isEmpty would not.
        if (!failure.isNull())
            logger().error(QStringLiteral("Status ") + id + QStringLiteral(" konnte nicht geladen werden: ") + failure);
    }
    co_return resolved;
}

// Makes two passes over the page: the first collects the status ids, the second builds the jobs
// once those statuses are there.
QCoro::Task<AppwriteJobRepository::Page> AppwriteJobRepository::queryJobs(QString text, bool showArchived,
                                                                          JobQueryOptions options)
{
    appwrite::Databases databases(client());
    const appwrite::DocumentList list = co_await readPage(databases.pagesOf(databaseId(), collection()), options.start,
                                                          jobListQueries(text, showArchived, options, storeId()));

    QStringList statusIds;
    for (const Json &document : list.documents) {
        const auto statusId = doc::optionalString(document, "statusID");
        // Each id is asked for once per page: 25 jobs sharing 3 statuses lead to at most 3 loads.
        if (statusId && !statusIds.contains(*statusId))
            statusIds << *statusId;
    }
    const QHash<QString, Status> statuses = co_await resolveStatuses(statusIds);

    QList<Job> jobs;
    jobs.reserve(qsizetype(list.documents.size()));
    for (const Json &document : list.documents) {
        const auto statusId = doc::optionalString(document, "statusID");
        // A job whose status could not be resolved is still listed. It has no status record, but
        // keeps the status name stored in its own document.
        std::optional<Status> status;
        if (statusId && statuses.contains(*statusId))
            status = statuses.value(*statusId);
        jobs << listedJob(document, status);
    }
    co_return Page{list.total, std::move(jobs)};
}

// Being virtual, this is the point where an override can replace the page requests behind
// everyJob, and with it those of listAllJobs, jobIdsOfCustomer, getHighestJobNumber and
// generateCsvRows.
QCoro::Task<appwrite::DocumentList> AppwriteJobRepository::listJobDocuments(QStringList queries)
{
    appwrite::Databases databases(client());
    co_return co_await databases.listDocuments(databaseId(), collection(), std::move(queries));
}

template <class Record>
QCoro::Task<QList<Record>> AppwriteJobRepository::everyJob(QStringList queries,
                                                           std::function<Record(const Json &)> read)
{
    // The lambda holds a plain pointer to this repository, which must therefore stay alive until
    // the last page has been read.
    co_return co_await collectWholeCollection<Record>(
        [this](QStringList page) { return listJobDocuments(std::move(page)); }, std::move(queries), std::move(read));
}

// Statuses are not resolved here, so the jobs carry only the stored status name and id. An
// unreadable document is not turned into a marked row as in queryJobs; its exception ends the
// read.
QCoro::Task<QList<Job>> AppwriteJobRepository::listAllJobs()
{
    co_return co_await everyJob<Job>(JobRecords::order(), &JobRecords::fromJson);
}

QCoro::Task<JobRepository::OverviewPage> AppwriteJobRepository::listJobsByCustomerId(QString customerId, int offset,
                                                                                     int count)
{
    const QStringList queries = {Query::limit(count), Query::offset(offset), Query::orderDesc(QStringLiteral("number")),
                                 jobsOfCustomerCondition(customerId)};
    co_return co_await listAs<JobOverview>(scope(), collection(), queries, &JobOverview::fromJson);
}

QCoro::Task<QStringList> AppwriteJobRepository::jobIdsOfCustomer(QString customerId)
{
    // Only the id is fetched, so these documents lack the fields JobEntity::fromJson requires and
    // must be read with the small lambda below.
    const QStringList queries = {Query::orderDesc(QStringLiteral("number")), jobsOfCustomerCondition(customerId),
                                 Query::select({QStringLiteral("$id")})};
    co_return co_await everyJob<QString>(queries, [](const Json &job) { return jsonString(job, "$id"); });
}

QCoro::Task<JobRepository::OverviewPage> AppwriteJobRepository::listJobsByMaintenanceId(QString maintenanceId,
                                                                                        int offset)
{
    const QStringList queries = {Query::limit(kPageSize), Query::offset(offset),
                                 Query::orderDesc(QStringLiteral("number")),
                                 Query::equal(QStringLiteral("maintenanceID"), maintenanceId)};
    co_return co_await listAs<JobOverview>(scope(), collection(), queries, &JobOverview::fromJson);
}

QCoro::Task<std::optional<Job>> AppwriteJobRepository::getJobByReturnCard(QString code)
{
    // Only a handful of open jobs share a card; all of them are read so that the highest number is found as
    // a number ("999" sorts above "1000" as a text).
    const QStringList queries = {Query::limit(kWholeCollectionPageSize), Query::orderDesc(QStringLiteral("number")),
                                 Query::and_({Query::equal(QStringLiteral("returnCard"), code), openJobsCondition()})};
    const Page page = co_await listRecords(queries);
    // A number that is not decimal converts to 0 and so loses to any positive one. Of equal
    // numbers, the first in the page's order wins.
    const auto newest = std::max_element(page.second.begin(), page.second.end(), [](const Job &a, const Job &b) {
        return a.number.toLongLong() < b.number.toLongLong();
    });
    if (newest == page.second.end())
        co_return std::nullopt;
    co_return *newest;
}

QCoro::Task<std::optional<Job>> AppwriteJobRepository::getJobByNumber(QString number)
{
    // The shop's counter gives each number once; the newest document wins should an import have doubled one.
    const QStringList queries = {Query::limit(1), Query::orderDesc(QStringLiteral("$createdAt")),
                                 Query::equal(QStringLiteral("number"), number)};
    const Page page = co_await listRecords(queries);
    if (page.second.isEmpty())
        co_return std::nullopt;
    co_return page.second.front();
}

QCoro::Task<qint64> AppwriteJobRepository::getHighestJobNumber()
{
    // The backend orders the texts as texts ("99999" above "100000"), so every number is compared here.
    qint64 highest = 0;
    const QStringList queries = {Query::orderDesc(QStringLiteral("number")), Query::select({QStringLiteral("number")})};
    // A number that cannot be read counts as 0 and does not stop the search. With no usable number
    // at all the result is 0.
    for (const std::optional<qint64> &number : co_await everyJob<std::optional<qint64>>(queries, &storedNumber))
        highest = std::max(highest, number.value_or(0));
    co_return highest;
}

// A job the application cannot read would be a row of empty fields and zeros in the file, which an import
// later takes for the truth: the export marks such jobs as it reads them, names them and writes nothing.
QCoro::Task<CsvRows> AppwriteJobRepository::generateCsvRows()
{
    // No status is resolved for the export; the rows have to do with the status name from the
    // document.
    const QList<Job> jobs = co_await everyJob<Job>(
        JobRecords::order(), [](const Json &document) { return listedJob(document, std::nullopt); });
    QStringList unreadable;
    for (const Job &job : jobs) {
        if (job.unreadable)
            unreadable << job.number;
    }
    // This check comes before any row is made, so the caller gets either all jobs or an exception.
    // One bad job 1042 is reported as "Auftrag 1042 ist nicht lesbar"; with 1042 and 1043 the
    // plural text lists both.
    if (!unreadable.isEmpty())
        throw UserMessage((unreadable.size() == 1 ? QStringLiteral("Auftrag %1 ist nicht lesbar")
                                                  : QStringLiteral("Die Aufträge %1 sind nicht lesbar"))
                              .arg(unreadable.join(QStringLiteral(", "))));
    co_return Job::toCsvRows(jobs);
}

QCoro::Task<RecordPage<DeliveryTarget>> AppwriteJobRepository::queryDeliveryTargets(QString text)
{
    static const QStringList keys = {QStringLiteral("firm"), QStringLiteral("partner"), QStringLiteral("street"),
                                     QStringLiteral("plzCity")};
    // The offset is fixed at 0, so just the first page of matches is returned; a narrower text is
    // the way to reach the others.
    QStringList queries = {Query::limit(kPageSize), Query::offset(0)};
    appendSearchTerms(queries, withoutEmptyTerms(generateFilters(keys, text)));
    co_return co_await listAs<DeliveryTarget>(scope(), QString::fromLatin1(kDeliveryTargetCollection), queries,
                                              &DeliveryTarget::fromJson);
}

QCoro::Task<void> AppwriteJobRepository::deleteDeliveryTarget(QString id)
{
    appwrite::Databases databases(client());
    co_await databases.deleteDocument(databaseId(), QString::fromLatin1(kDeliveryTargetCollection), id);
}

QCoro::Task<void> AppwriteJobRepository::updateJobCustomer(QString jobId, Customer customer)
{
    // The copy keeps the customer's id, as every job save writes it: jobs that know their customer only
    // from this copy are found through it again at the customer's next change.
    Json data = Json::object();
    // The flags are those JobEntity::toJson passes, so both ways of writing give the same embedded
    // text. Only this field is sent, and the job's other fields, customerID among them, stay as
    // stored.
    data["customer"] = dumpJson(CustomerEntity::toJson(customer, storeId(), true, false)).toStdString();
    appwrite::Databases databases(client());
    co_await databases.updateDocument(databaseId(), collection(), jobId, data);
}

JobStream *AppwriteJobRepository::job(bool onlyCreated)
{
    if (!onlyCreated)
        return openStream();
    // The reader runs for each message on the collection's channel. Returning none drops the
    // message, so changes and deletions do not reach this stream's listeners. The job is read from
    // the payload, without a resolved status record.
    return openStreamOn<Job>(
        {collectionChannel(databaseId(), collection())},
        JobStream::MessageReader([](const appwrite::RealtimeMessage &message) -> std::optional<Job> {
            if (!isCreationMessage(message))
                return std::nullopt;
            return recordFromPayload<JobRecords>(message.payload);
        }));
}

} // namespace corvalind
