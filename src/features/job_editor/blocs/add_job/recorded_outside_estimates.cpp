/*
 * Records the decision on an outside repairer's estimate and then, where a messenger is set,
 * passes it on to the repairer. The other two methods hand straight through to the records.
 */
#include "features/job_editor/blocs/add_job/recorded_outside_estimates.h"

#include "features/shell/blocs/caught_failure.h"

namespace corvalind {

using namespace Qt::StringLiterals;

RecordedOutsideEstimates::RecordedOutsideEstimates(ScopePtr scope, Messenger messenger)
    : m_records(std::move(scope))
    , m_messenger(std::move(messenger))
{ }

QCoro::Task<std::optional<ExternalKVA>> RecordedOutsideEstimates::mostRecentUndecided(QString jobId)
{
    return m_records.getMostRecentUndecidedThirdPartyKva(std::move(jobId));
}

QCoro::Task<Job> RecordedOutsideEstimates::respond(Job job, ExternalKVA estimate, bool accepted, Store store)
{
    // Job and estimate are not moved here, because the messenger takes them over further down.
    QCoro::Task<Job> deciding = m_records.changeThirdPartyKvaStatus(job, estimate, accepted);
    const Job answered = co_await std::move(deciding);
    if (!m_messenger)
        co_return answered;
    std::optional<QString> untold;
    try {
        QCoro::Task<void> telling = m_messenger(std::move(estimate), std::move(job), std::move(store));
        co_await std::move(telling);
    } catch (...) {
        // A failure without user text becomes an empty string, so `untold` is still set and the
        // exception below is thrown.
        untold = caughtUserMessage(u"Fehler beim Senden der Antwort an die Werkstatt "_s).value_or(QString());
    }
    // Carries the stored job along, so the caller can go on with it.
    if (untold)
        throw OutsideDecisionUntold{answered, *untold};
    co_return answered;
}

std::unique_ptr<RecordStream<QString>> RecordedOutsideEstimates::followEstimateLink(QString jobId)
{
    return m_records.followEstimateLink(jobId);
}

} // namespace corvalind
