#include "app/routes/outside_estimates.h"

#include "app/mail/job_mail.h"
#include "features/job_editor/blocs/add_job/recorded_outside_estimates.h"
#include "mail/customer_mails.h"

namespace corvalind {

namespace {

QCoro::Task<void> mailDecision(ExternalKVA estimate, Job job, Store store)
{
    const QString recipient = estimate.email;
    const std::optional<CustomSMTP> smtp = store.customSMTP;
    QCoro::Task<bool> mailing = sendThirdPartyKVAEmail(installationMailSettings(), std::move(estimate), std::move(job),
                                                       recipient, std::move(store), smtp);
    co_await std::move(mailing);
}

} // namespace

std::shared_ptr<OutsideEstimates> createOutsideEstimates(ScopePtr scope)
{
    return std::make_shared<RecordedOutsideEstimates>(std::move(scope), mailDecision);
}

} // namespace corvalind
