#pragma once

#include "mail/mail_job_notifier.h"
#include "mail/mail_settings.h"
#include "repositories/common/store_scope.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/store_repository/store_repo.h"

#include <memory>

namespace corvalind {

// The installation's mail settings as start-up loaded them: the built-in accounts' passwords and the
// customer front-end's address.
mail::MailSettings installationMailSettings();
// The same with the relay to the scope's shop's own mail server.
mail::MailSettings shopMailSettings(ScopePtr scope);

// The job sheet and the cost estimate as mail attachments, laid out as printed ones are: on the shop's letter
// paper whenever it has one (read through `stores`).
mail::JobMailDocuments jobMailDocuments(std::shared_ptr<StoreRepository> stores);

// The customer mails of a job save, with the job sheet and the cost estimate laid out as attachments, on the
// shop's letter paper when it has one (read through `scope`).
std::shared_ptr<JobNotifier> createJobNotifier(ScopePtr scope);

// Every job repository of the application that saves jobs is made here, so its saves tell the customer.
std::shared_ptr<AppwriteJobRepository> createJobRepository(ScopePtr scope);

} // namespace corvalind
