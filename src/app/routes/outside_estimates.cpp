/*
 * Connects the job editor's outside estimates with the mail layer: the returned object receives a
 * messenger that mails a decision through mailDecision, using the shop's settings.
 */
#include "app/routes/outside_estimates.h"

#include "app/mail/job_mail.h"
#include "features/job_editor/blocs/add_job/recorded_outside_estimates.h"
#include "mail/customer_mails.h"

namespace corvalind {

namespace {

QCoro::Task<void> mailDecision(ScopePtr scope, ExternalKVA estimate, Job job, Store store)
{
    // Recipient and SMTP settings are copied first, since estimate and store are moved into the
    // call that also needs them.
    const QString recipient = estimate.email;
    const std::optional<CustomSMTP> smtp = store.customSMTP;
    QCoro::Task<bool> mailing = sendThirdPartyKVAEmail(shopMailSettings(std::move(scope)), std::move(estimate),
                                                       std::move(job), recipient, std::move(store), smtp);
    co_await std::move(mailing);
}

} // namespace

std::shared_ptr<OutsideEstimates> createOutsideEstimates(ScopePtr scope)
{
    // Captures its own copy of the scope, as the original is moved away below.
    auto messenger = [scope](ExternalKVA estimate, Job job, Store store) {
        return mailDecision(scope, std::move(estimate), std::move(job), std::move(store));
    };
    return std::make_shared<RecordedOutsideEstimates>(std::move(scope), std::move(messenger));
}

} // namespace corvalind
