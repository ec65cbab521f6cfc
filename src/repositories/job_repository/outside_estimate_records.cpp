/*
 * Works on the estimate and job documents directly, with the client and database id of the store
 * scope. A job points at the estimate waiting for an answer through "externalKvaID", while the
 * decision itself lies in the estimate's "accepted" field. Reading looks only at the estimate;
 * deciding writes the estimate and then the job; following watches only the job's document.
 */
#include "repositories/job_repository/outside_estimate_records.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "appwrite/realtime.h"
#include "corvalind/backend_ids.h"

namespace corvalind {

namespace {

constexpr const char *kEstimates = backend_ids::collection::kOutsideEstimates;
constexpr const char *kJobs = backend_ids::collection::kJobs;

} // namespace

QCoro::Task<std::optional<ExternalKVA>> OutsideEstimateRecords::getMostRecentUndecidedThirdPartyKva(QString jobId)
{
    using appwrite::Query;
    appwrite::Databases databases(m_scope->client());
    // Descending order with a limit of 1 fetches just the highest version. Whether it is decided
    // is checked afterwards and not in the query: with version 2 declined and version 1 open, a
    // filter would bring back version 1.
    const QStringList queries{Query::equal(QStringLiteral("jobID"), jobId), Query::orderDesc(QStringLiteral("version")),
                              Query::limit(1)};
    QCoro::Task<appwrite::DocumentList> listing = databases.listDocuments(m_scope->databaseId(),
                                                                          QLatin1String(kEstimates), queries);
    const appwrite::DocumentList newest = co_await std::move(listing);
    // A missing "accepted" counts like null, as undecided; true and false both count as decided.
    if (newest.documents.empty() || !newest.documents.front().value("accepted", Json()).is_null())
        co_return std::nullopt;
    co_return ExternalKVA::fromJson(newest.documents.front());
}

QCoro::Task<Job> OutsideEstimateRecords::changeThirdPartyKvaStatus(Job job, ExternalKVA estimate, bool accepted)
{
    appwrite::Databases databases(m_scope->client());
    Json decision = Json::object();
    decision["accepted"] = accepted;
    QCoro::Task<Json> deciding = databases.updateDocument(m_scope->databaseId(), QLatin1String(kEstimates), estimate.id,
                                                          decision);
    // The decision goes first: an exception here leaves the link in place, so the job still points
    // at the estimate.
    co_await std::move(deciding);
    Json unlink = Json::object();
    unlink["externalKvaID"] = nullptr;
    QCoro::Task<Json> unlinking = databases.updateDocument(m_scope->databaseId(), QLatin1String(kJobs), job.id, unlink);
    co_await std::move(unlinking);
    job.externalKvaId.reset();
    co_return job;
}

std::unique_ptr<RecordStream<QString>> OutsideEstimateRecords::followEstimateLink(const QString &jobId) const
{
    const QStringList channels{documentChannel(m_scope->databaseId(), QLatin1String(kJobs), jobId)};
    return std::make_unique<RecordStream<QString>>(
        m_scope->client().realtime().subscribe(channels),
        RecordStream<QString>::Reader([](const Json &job) -> std::optional<QString> {
            // A missing, null or non-text link becomes an empty string, not nullopt, so the
            // clearing done by changeThirdPartyKvaStatus arrives as a value of its own.
            const auto link = job.find("externalKvaID");
            if (link == job.end() || !link->is_string())
                return QString();
            return QString::fromStdString(link->get<std::string>());
        }));
}

} // namespace corvalind
