#pragma once

#include "mail/mail_message.h"
#include "mail/mail_settings.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/job_repository/models/external_kva.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/status_repository/models/status.h"
#include "repositories/store_repository/models/custom_smtp.h"
#include "repositories/store_repository/models/store.h"

#include <qcoro/qcorotask.h>

#include <QDate>

#include <functional>
#include <optional>

namespace corvalind::mail {

// The seven customer mails. Each returns true when the mail left and false when there was nobody to send it
// to (a customer without e-mail address); every other failure throws (MailError from the transport or
// a missing record), and nothing is retried. Callers pass the store's own SMTP settings or none; a mail
// through the shop's own server goes through the settings' shopRelay.

// Produces a document to attach (the job sheet, the cost estimate): its bytes, file name and type, or none.
using DocumentSource = std::function<QCoro::Task<std::optional<MailAttachment>>()>;
using KvaDocumentSource = std::function<QCoro::Task<std::optional<MailAttachment>>(const Kva &)>;

// The job sheet is produced (and saved) before anything else, also when no mail goes out; its failure
// fails the call.
QCoro::Task<bool> sendJobEmail(MailSettings settings, QString shopText, Job job, Customer customer, Store store,
                               std::optional<CustomSMTP> smtp, DocumentSource jobSheet);

// Without an estimate, or when its document fails, the mail goes without attachment and the failure is
// logged.
QCoro::Task<bool> sendKVAEmail(MailSettings settings, QString shopText, std::optional<Kva> kva, Job job,
                               Customer customer, Store store, std::optional<CustomSMTP> smtp,
                               KvaDocumentSource kvaDocument);

QCoro::Task<bool> sendStatusNotificationEmail(MailSettings settings, Job job, Customer customer, Status status,
                                              Store store, std::optional<CustomSMTP> smtp,
                                              std::optional<QString> carrier, std::optional<QString> trackingNumber);

// The answer to an outside repairer goes to the given address, with no guard; the job must carry a delivery
// note and the estimate a decision.
QCoro::Task<bool> sendThirdPartyKVAEmail(MailSettings settings, ExternalKVA kva, Job job, QString recipient,
                                         Store store, std::optional<CustomSMTP> smtp);

// What the maintenance reminder reads of a maintenance; the device is filled in by the maintenance editor.
struct MaintenanceReminder
{
    std::optional<Device> device;
    QString imei;
    QDate nextMaintenance;
};
QCoro::Task<bool> sendMaintenanceEmail(MailSettings settings, MaintenanceReminder maintenance, Customer customer,
                                       Store store, std::optional<CustomSMTP> smtp);

// The invoice document is always attached.
QCoro::Task<bool> sendInvoiceEmail(MailSettings settings, QString shopText, QString invoiceNumber, Customer customer,
                                   Store store, std::optional<CustomSMTP> smtp, MailAttachment invoicePdf);

QCoro::Task<bool> sendB2BEmail(MailSettings settings, Customer customer, Store store, std::optional<CustomSMTP> smtp);

} // namespace corvalind::mail
