/*
 * Adapts the job notifier interface to the free mail functions of the same names. Each method
 * reads the current settings through m_settings, copies the shop's SMTP server and, where there is
 * one, the shop's mail text out of the store, then moves the records into the mail function and
 * passes on its answer. Documents are handed over as callables, so nothing is laid out here.
 */
#include "mail/mail_job_notifier.h"

namespace corvalind::mail {

MailJobNotifier::MailJobNotifier(std::function<MailSettings()> settings, JobMailDocuments documents)
    : m_settings(std::move(settings))
    , m_documents(std::move(documents))
{ }

QCoro::Task<bool> MailJobNotifier::sendJobEmail(Job job, Customer customer, std::optional<Device> device, Store store)
{
    DocumentSource sheet;
    // Without a producer the source stays empty; wrapping an empty std::function would look usable
    // and throw when called.
    if (m_documents.jobSheet) {
        // Not a coroutine itself: the produced task holds its own copies of the records.
        sheet = [produce = m_documents.jobSheet, job, customer, device, store] {
            return produce(job, customer, device, store);
        };
    }
    // Copied out first, because store is moved in the same call below and the order in which
    // arguments are evaluated is not fixed.
    const std::optional<CustomSMTP> smtp = store.customSMTP;
    const QString shopText = store.jobEmail;
    co_return co_await mail::sendJobEmail(m_settings(), shopText, std::move(job), std::move(customer), std::move(store),
                                          smtp, std::move(sheet));
}

QCoro::Task<bool> MailJobNotifier::sendKVAEmail(std::optional<Kva> kva, Job job, Customer customer, Store store)
{
    KvaDocumentSource document;
    if (m_documents.kvaDocument) {
        // The estimate arrives as an argument; only the other records are captured.
        document = [produce = m_documents.kvaDocument, job, customer, store](const Kva &estimate) {
            return produce(estimate, job, customer, store);
        };
    }
    const std::optional<CustomSMTP> smtp = store.customSMTP;
    const QString shopText = store.kvaEmail;
    co_return co_await mail::sendKVAEmail(m_settings(), shopText, std::move(kva), std::move(job), std::move(customer),
                                          std::move(store), smtp, std::move(document));
}

QCoro::Task<bool> MailJobNotifier::sendStatusNotificationEmail(Job job, Customer customer, Status status, Store store,
                                                               std::optional<QString> carrier,
                                                               std::optional<QString> trackingNumber)
{
    const std::optional<CustomSMTP> smtp = store.customSMTP;
    // The mail:: is needed here as in the other methods: the bare name would find this member
    // function.
    co_return co_await mail::sendStatusNotificationEmail(m_settings(), std::move(job), std::move(customer),
                                                         std::move(status), std::move(store), smtp, std::move(carrier),
                                                         std::move(trackingNumber));
}

} // namespace corvalind::mail
