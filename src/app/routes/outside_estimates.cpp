#include "app/routes/outside_estimates.h"

#include "app/mail/job_mail.h"
#include "mail/customer_mails.h"
#include "repositories/job_repository/outside_estimate_records.h"

namespace corvalind {

namespace {

class RecordedOutsideEstimates : public OutsideEstimates
{
public:
    explicit RecordedOutsideEstimates(ScopePtr scope)
        : m_records(std::move(scope))
    { }

    QCoro::Task<std::optional<ExternalKVA>> mostRecentUndecided(QString jobId) override
    {
        return m_records.getMostRecentUndecidedThirdPartyKva(std::move(jobId));
    }

    // The decision is stored before the mail goes out, so a mail that fails leaves the decision in place.
    QCoro::Task<Job> respond(Job job, ExternalKVA estimate, bool accepted, Store store) override
    {
        QCoro::Task<Job> deciding = m_records.changeThirdPartyKvaStatus(job, estimate, accepted);
        const Job answered = co_await std::move(deciding);
        const QString recipient = estimate.email;
        const std::optional<CustomSMTP> smtp = store.customSMTP;
        QCoro::Task<bool> mailing = sendThirdPartyKVAEmail(installationMailSettings(), std::move(estimate), job,
                                                           recipient, std::move(store), smtp);
        co_await std::move(mailing);
        co_return answered;
    }

private:
    OutsideEstimateRecords m_records;
};

} // namespace

std::shared_ptr<OutsideEstimates> createOutsideEstimates(ScopePtr scope)
{
    return std::make_shared<RecordedOutsideEstimates>(std::move(scope));
}

} // namespace corvalind
