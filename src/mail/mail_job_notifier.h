#pragma once

#include "mail/customer_mails.h"
#include "mail/mail_settings.h"
#include "repositories/job_repository/job_notifier.h"

#include <functional>

namespace corvalind::mail {

// The documents a job mail attaches, produced on demand by whoever can lay them out (the mail code cannot).
struct JobMailDocuments
{
    std::function<QCoro::Task<std::optional<MailAttachment>>(Job, Customer, std::optional<Device>, Store)> jobSheet{};
    std::function<QCoro::Task<std::optional<MailAttachment>>(Kva, Job, Customer, Store)> kvaDocument{};
};

// The customer mails of a job save, sent through the shop's own SMTP server when it has one and the
// installation's sender otherwise. The settings are read at each mail, so the passwords and addresses
// loaded at start-up are the ones used. Answers whether a mail left; a refused or failed sending raises.
class MailJobNotifier final : public JobNotifier
{
public:
    MailJobNotifier(std::function<MailSettings()> settings, JobMailDocuments documents);

    QCoro::Task<bool> sendJobEmail(Job job, Customer customer, std::optional<Device> device, Store store) override;
    QCoro::Task<bool> sendKVAEmail(std::optional<Kva> kva, Job job, Customer customer, Store store) override;
    QCoro::Task<bool> sendStatusNotificationEmail(Job job, Customer customer, Status status, Store store,
                                                  std::optional<QString> carrier,
                                                  std::optional<QString> trackingNumber) override;

private:
    std::function<MailSettings()> m_settings;
    JobMailDocuments m_documents;
};

} // namespace corvalind::mail
