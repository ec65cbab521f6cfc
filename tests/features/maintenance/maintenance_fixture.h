#pragma once

#include "app/routes/maintenance_services.h"
#include "components/document_opener.h"
#include "core/utils/app_paths.h"
#include "features/maintenance/blocs/add_maintenance_bloc.h"
#include "mail/smtp_test_server.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/maintenance_repository/appwrite_maintenance_repository.h"
#include "support/catalogue_fixture.h"
#include "support/recording_launcher.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace corvalind::testing {

// The documents of the editor as a stand-in: records what was asked and answers the file it is told to.
class LabelStandIn : public MaintenanceServices
{
public:
    explicit LabelStandIn(std::shared_ptr<MaintenanceServices> mail)
        : m_mail(std::move(mail))
    { }

    std::optional<QString> answer = QStringLiteral("/tmp/Wartung_stand-in.pdf");
    QList<MaintenanceLabelRequest> requests;
    QStringList opened;

    QCoro::Task<bool> sendReminder(Maintenance maintenance, Customer customer, Store store) override
    {
        return m_mail->sendReminder(std::move(maintenance), std::move(customer), std::move(store));
    }
    QCoro::Task<std::optional<QString>> label(MaintenanceLabelRequest request) override;
    void open(const QString &path) override { opened << path; }

private:
    std::shared_ptr<MaintenanceServices> m_mail;
};

// A shop with one customer and one device on the local server, the test SMTP server as the built-in
// sender, and editors over the shop's real repositories.
class MaintenanceTest : public CatalogueTest
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static mail::MailSettings mailSettings(const QString &password = {});
    AddMaintenanceDependencies dependencies();
    std::shared_ptr<AddMaintenanceBloc> editor(std::optional<Maintenance> maintenance = std::nullopt,
                                               std::optional<QString> maintenanceId = std::nullopt);
    // Waits until the editor has handled everything sent to it.
    void settle(const std::shared_ptr<AddMaintenanceBloc> &bloc);

    Customer storedCustomer(const QString &firstName, const QString &lastName, std::optional<QString> email);
    Device storedDevice(const QString &manufacturer, const QString &modell);
    // A stored maintenance of the customer's device, the last date a month ago.
    Maintenance storedMaintenance(int repeatTime = 90);
    // Jobs made from the maintenance, numbered 1001 onwards.
    void storeJobsOf(const QString &maintenanceId, int count);
    void failNextWrite(const char *collection);
    QList<Maintenance> storedMaintenances();

    static inline std::unique_ptr<SmtpTestServer> s_smtp;
    std::shared_ptr<AppwriteCustomerRepository> m_customers;
    std::shared_ptr<AppwriteDeviceRepository> m_devices;
    std::shared_ptr<AppwriteMaintenanceRepository> m_maintenances;
    std::shared_ptr<LabelStandIn> m_services;
    QList<std::shared_ptr<AddMaintenanceBloc>> m_blocs;
    QList<AddMaintenanceStatus> m_statuses;
    Customer m_customer;
    Device m_device;
    ScopedAppPaths m_paths;
};

} // namespace corvalind::testing
