/*
 * Gives the maintenance tests a stocked shop to work on: one customer and one device written
 * through real repositories, a mail service that talks to a local SMTP server, and editors built
 * over both. The SMTP server lives as long as the suite, while repositories, stored records and
 * editors are made afresh for each test. Editors come from one factory that keeps them for closing
 * at the end and logs their status changes. A test usually stores what it needs, opens an editor,
 * sends it events and settles it before looking at the result.
 */
#include "features/maintenance/maintenance_fixture.h"

#include "appwrite/databases.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"

using namespace Qt::StringLiterals;

namespace corvalind::testing {

namespace {

// The same pair registers the account on the SMTP server and fills the mail settings, so the
// default settings log in with credentials the server knows.
const QString kSender = u"update@corvalind.test"_s;
const QString kSenderPassword = u"sender-geheim"_s;

} // namespace

QCoro::Task<std::optional<QString>> LabelStandIn::label(MaintenanceLabelRequest request)
{
    // The request is noted before the answer goes out, so it counts even when a test has emptied
    // the answer to play the case without a file.
    requests << request;
    co_return answer;
}

void MaintenanceTest::SetUpTestSuite()
{
    // The base suite comes up first and goes down last; the mail server lives inside that span.
    CatalogueTest::SetUpTestSuite();
    s_smtp = std::make_unique<SmtpTestServer>(QList<SmtpTestServer::Account>{{kSender, kSenderPassword}});
}

void MaintenanceTest::TearDownTestSuite()
{
    s_smtp.reset();
    CatalogueTest::TearDownTestSuite();
}

void MaintenanceTest::SetUp()
{
    CatalogueTest::SetUp();
    // The mail server is shared by the whole suite, so mails of the previous test must go or a
    // count of received mails would include them.
    s_smtp->clear();
    cache().clearForTests();
    m_customers = std::make_shared<AppwriteCustomerRepository>(scope());
    m_devices = std::make_shared<AppwriteDeviceRepository>(scope());
    m_maintenances = std::make_shared<AppwriteMaintenanceRepository>(scope());
    m_services = std::make_shared<LabelStandIn>(
        std::make_shared<AppMaintenanceServices>(mailSettings(), std::make_shared<DocumentOpener>()));
    // Storing goes through the repositories made above, so these two lines have to follow them.
    m_customer = storedCustomer(u"Erika"_s, u"Muster"_s, u"erika@muster.example"_s);
    m_device = storedDevice(u"Fernwerk"_s, u"F12"_s);
}

void MaintenanceTest::TearDown()
{
    // Closing comes before the list lets go of the editors, because a test may still hold one of
    // them through its own pointer.
    for (const auto &bloc : m_blocs)
        bloc->close();
    m_blocs.clear();
    m_services.reset();
    cache().clearForTests();
    CatalogueTest::TearDown();
}

mail::MailSettings MaintenanceTest::mailSettings(const QString &password)
{
    mail::MailSettings settings;
    settings.builtInHost = SmtpTestServer::host();
    settings.builtInPort = s_smtp->implicitTlsPort();
    settings.senderAddress = kSender;
    // An empty password stands for the registered one. Passing another makes the settings disagree
    // with the account on the server.
    settings.senderPassword = password.isEmpty() ? kSenderPassword : password;
    settings.customerFrontendUrl = u"https://kunden.example.com/"_s;
    settings.caFile = s_smtp->caFile();
    settings.connectTimeout = std::chrono::milliseconds(5000);
    return settings;
}

AddMaintenanceDependencies MaintenanceTest::dependencies()
{
    return {.customers = m_customers,
            .devices = m_devices,
            .jobs = std::make_shared<AppwriteJobRepository>(scope()),
            .maintenances = m_maintenances,
            .services = m_services};
}

std::shared_ptr<AddMaintenanceBloc> MaintenanceTest::editor(std::optional<Maintenance> maintenance,
                                                            std::optional<QString> maintenanceId)
{
    auto bloc = std::make_shared<AddMaintenanceBloc>(dependencies(), std::move(maintenance), std::move(maintenanceId));
    m_blocs << bloc;
    // Subscribing here, before the caller can send an event, puts every later status change into
    // the log. Several editors in one test share that log.
    bloc->subscribe(
        nullptr, [this](const AddMaintenanceState &, const AddMaintenanceState &next) { m_statuses << next.status; });
    return bloc;
}

void MaintenanceTest::settle(const std::shared_ptr<AddMaintenanceBloc> &bloc)
{
    // A timeout ends this helper and marks the test as failed, but the calling test runs on with
    // its next line.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }, 20000));
}

Customer MaintenanceTest::storedCustomer(const QString &firstName, const QString &lastName,
                                         std::optional<QString> email)
{
    Customer customer = Customer::empty();
    customer.firstName = firstName;
    customer.lastName = lastName;
    customer.email = std::move(email);
    customer.street = u"Hauptstraße 1"_s;
    customer.plz = u"10115"_s;
    customer.city = u"Berlin"_s;
    customer.category = u"Person"_s;
    return await(m_customers->createCustomer(customer));
}

Device MaintenanceTest::storedDevice(const QString &manufacturer, const QString &modell)
{
    Device device;
    device.group = u"Handy"_s;
    device.manufacturer = manufacturer;
    device.modell = modell;
    return await(m_devices->createDevice(device));
}

Maintenance MaintenanceTest::storedMaintenance(int repeatTime)
{
    Maintenance maintenance;
    maintenance.customerID = m_customer.id;
    maintenance.deviceID = m_device.id;
    maintenance.customerSummary = m_customer.toShortString();
    maintenance.deviceSummary = m_device.toString();
    maintenance.imei = u"356938035643809"_s;
    const QDateTime last = Clock::now().addDays(-30);
    maintenance.start = last;
    maintenance.lastMaintenance = last;
    // The cycle counts from a last date 30 days back: 90 days put the next date 60 days ahead,
    // while 20 days would make the maintenance 10 days overdue. The clock is the application's, so
    // a time pinned beforehand moves all the dates.
    maintenance.nextMaintenance = last.addDays(repeatTime);
    maintenance.repeatTime = repeatTime;
    maintenance.notifyCustomer = true;
    return await(m_maintenances->createMaintenance(maintenance));
}

void MaintenanceTest::storeJobsOf(const QString &maintenanceId, int count)
{
    appwrite::Databases databases(client());
    for (int number = 1; number <= count; ++number) {
        Job job;
        job.number = QString::number(1000 + number);
        job.customer = m_customer.toShortString();
        job.group = m_device.group;
        job.manufacturer = m_device.manufacturer;
        job.modell = m_device.modell;
        job.imei = u"356938035643809"_s;
        job.maintenanceID = maintenanceId;
        // The job is written as a plain document, past the job repository, and the server picks
        // its id. A count of 3 gives the numbers 1001 to 1003; a count of 0 stores nothing.
        await(databases.createDocument(shop().databaseId, QString::fromLatin1(JobRecords::collectionId), u"unique()"_s,
                                       JobEntity::toJson(job, shop().storeId)));
    }
}

QList<Maintenance> MaintenanceTest::storedMaintenances() { return await(m_maintenances->listAllMaintenances()); }

void MaintenanceTest::failNextWrite(const char *collection)
{
    // Arm this after the test's own set-up writes to the collection, since the next write is the
    // one that fails.
    server().backend().databases().failNextWrite(collection);
}

} // namespace corvalind::testing
