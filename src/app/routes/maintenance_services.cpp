/*
 * Carries out the maintenance editor's outside work: mailing a reminder to the customer, producing
 * a label and opening the finished file. Failures of the mail and document layers are turned into
 * UserMessage, so the editor gets a text it can show. Opening goes through the opener shared with
 * the route, which must have received its page by then.
 */
#include "app/routes/maintenance_services.h"

#include "components/document_opener.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "mail/customer_mails.h"
#include "mail/mail_error.h"
#include "pdf_api/pdf_api.h"
#include "repositories/common/user_message.h"

#include <stdexcept>

namespace corvalind {

AppMaintenanceServices::AppMaintenanceServices(mail::MailSettings settings, std::shared_ptr<DocumentOpener> opener)
    : m_settings(std::move(settings))
    , m_opener(std::move(opener))
{ }

QCoro::Task<bool> AppMaintenanceServices::sendReminder(Maintenance maintenance, Customer customer, Store store)
{
    // The day is taken after the conversion to local time: 22:30 UTC on 31 May counts as 1 June
    // where local time is UTC+2.
    mail::MaintenanceReminder reminder{.device = std::move(maintenance.device),
                                       .imei = maintenance.imei,
                                       .nextMaintenance = Clock::toLocal(maintenance.nextMaintenance).date()};
    // Copied before the call below, because the order in which arguments are evaluated is
    // unspecified and the store is moved in that same call.
    const std::optional<CustomSMTP> smtp = store.customSMTP;
    try {
        // Awaited inside the try block, so that a MailError thrown while sending reaches the
        // handler; other exceptions pass on unchanged.
        co_return co_await mail::sendMaintenanceEmail(m_settings, std::move(reminder), std::move(customer),
                                                      std::move(store), smtp);
    } catch (const mail::MailError &error) {
        // The mail layer's message is German and meant for the user; its detail belongs in the log only.
        logger().error(error.message() + u' ' + error.detail());
        throw UserMessage(error.message());
    }
}

QCoro::Task<std::optional<QString>> AppMaintenanceServices::label(MaintenanceLabelRequest request)
{
    const pdf::MaintenanceLabelInput input{.maintenance = std::move(request.maintenance),
                                           .customer = std::move(request.customer),
                                           .device = std::move(request.device),
                                           .width = request.width,
                                           .height = request.height};
    QString path;
    try {
        path = pdf::PDFApi::generateMaintenanceLabel(input);
    } catch (const std::runtime_error &error) {
        // The document layer's failures are German sentences for the user.
        throw UserMessage(QString::fromUtf8(error.what()));
    }
    // An empty path is not treated as an error: the caller gets no value and so has no file to
    // open.
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

void AppMaintenanceServices::open(const QString &path) { m_opener->open(path); }

} // namespace corvalind
