#pragma once

#include "features/maintenance/blocs/maintenance_services.h"
#include "mail/mail_settings.h"

#include <functional>

namespace corvalind {

// The maintenance editor's reminder through the mail layer and its label through the document layer,
// saved into the Downloads folder.
class AppMaintenanceServices final : public MaintenanceServices
{
public:
    // `openFile` opens a saved file; the desktop's application for it when empty.
    explicit AppMaintenanceServices(mail::MailSettings settings,
                                    std::function<void(const QString &path)> openFile = {});

    QCoro::Task<bool> sendReminder(Maintenance maintenance, Customer customer, Store store) override;
    QCoro::Task<std::optional<QString>> label(MaintenanceLabelRequest request) override;
    void open(const QString &path) override;

private:
    mail::MailSettings m_settings;
    std::function<void(const QString &path)> m_openFile;
};

} // namespace corvalind
