#pragma once

#include "features/maintenance/blocs/maintenance_services.h"
#include "mail/mail_settings.h"

#include <memory>

namespace corvalind {

class DocumentOpener;

// The maintenance editor's reminder through the mail layer and its label through the document layer,
// saved into the Downloads folder and opened over the editor page.
class AppMaintenanceServices final : public MaintenanceServices
{
public:
    AppMaintenanceServices(mail::MailSettings settings, std::shared_ptr<DocumentOpener> opener);

    QCoro::Task<bool> sendReminder(Maintenance maintenance, Customer customer, Store store) override;
    QCoro::Task<std::optional<QString>> label(MaintenanceLabelRequest request) override;
    void open(const QString &path) override;

private:
    mail::MailSettings m_settings;
    std::shared_ptr<DocumentOpener> m_opener;
};

} // namespace corvalind
