/*
 * Sets up what the invoice tests share: one SMTP test server for the whole suite and, for each
 * test, app paths, an empty cache, two tax rates and an accounting service on the test connection.
 * A test takes an editor from here, sends it events, waits with settle() and then reads the state
 * or the server's documents. Customers, store and positions are fixed values built in memory. The
 * services point at the suite's mail server and the test's accounting service, so they are valid
 * only between SetUp and TearDown.
 */
#include "invoice_state_fixture.h"

#include "appwrite/databases.h"
#include "components/document_opener.h"
#include "core/cache.h"
#include "corvalind/backend_ids.h"
#include "features/invoices/screens/pdf_invoice_documents.h"
#include "mail/shop_relay_stand_in.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/lexoffice/contact_json.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/store_ids.h"
#include "support/wait_until.h"

namespace corvalind::testing {

using namespace Qt::StringLiterals;

namespace {
// This pair is used twice, as the account the test server knows and as the sender in the mail
// settings. The two uses have to agree for the login to succeed.
const QString kSender = u"update@corvalind.test"_s;
const QString kSenderPassword = u"sender-geheim"_s;
} // namespace

void InvoiceStateTest::SetUpTestSuite()
{
    AccountingTest::SetUpTestSuite();
    if (!s_smtp)
        s_smtp = std::make_unique<SmtpTestServer>(QList<SmtpTestServer::Account>{{kSender, kSenderPassword}});
}

void InvoiceStateTest::TearDownTestSuite()
{
    // Leaves the pointer null, so the check in SetUpTestSuite starts a new server for the next
    // suite.
    s_smtp.reset();
    AccountingTest::TearDownTestSuite();
}

void InvoiceStateTest::SetUp()
{
    AccountingTest::SetUp();
    m_paths = std::make_unique<ScopedAppPaths>();
    // The cache is reached through a global function and outlives a test, so it is emptied at both
    // ends; otherwise entries of one test could answer reads in the next.
    cache().clearForTests();
    // The server is shared by the suite, so what an earlier test left there has to go.
    s_smtp->clear();
    AppwritePartRepository parts(scope());
    // Exactly two rates, both passed without an id; the invoice list test counts on that number.
    await(parts.updateTaxRates({}, {Tax{.tax = 19.0, .id = {}}, Tax{.tax = 7.0, .id = {}}}, {}));
    m_partners = std::shared_ptr<AppwritePartnerRepository>(partnerRepository());
    // Links the service wants to open are collected in m_opened instead of reaching a browser. The
    // callback holds this fixture, so the service must not be used after the test.
    m_accounting = std::make_shared<lexoffice::LexofficeInvoiceService>(
        m_partners, connect(*m_partners), [this](const QUrl &url) { m_opened.append(url); });
}

// Runs against the order of SetUp: the accounting service holds the partner repository and is
// released before it, and the base class comes last.
void InvoiceStateTest::TearDown()
{
    cache().clearForTests();
    m_accounting.reset();
    m_partners.reset();
    m_paths.reset();
    AccountingTest::TearDown();
}

// The flag decides two things that belong together: whether the repository gets the accounting
// service and whether the editor gets its views. Unconnected, both stay empty.
AddInvoiceServices InvoiceStateTest::services(bool connected)
{
    AddInvoiceServices services;
    services.customers = std::make_shared<AppwriteCustomerRepository>(scope());
    services.invoices = std::make_shared<AppwriteInvoiceRepository>(
        scope(), connected ? m_accounting : std::shared_ptr<InvoiceAccountingService>());
    services.jobs = std::make_shared<AppwriteJobRepository>(scope());
    services.parts = std::make_shared<AppwritePartRepository>(scope());
    services.store = std::make_shared<AppwriteStoreRepository>(scope());
    services.documents = std::make_shared<PdfInvoiceDocuments>(std::make_shared<DocumentOpener>(m_launcher));
    if (connected)
        services.accounting = std::make_shared<LexofficeInvoiceViews>(m_accounting);
    // The port and the CA file are asked of the running server, so this works only after
    // SetUpTestSuite.
    services.mail.builtInHost = SmtpTestServer::host();
    services.mail.builtInPort = s_smtp->implicitTlsPort();
    services.mail.senderAddress = kSender;
    services.mail.senderPassword = kSenderPassword;
    services.mail.caFile = s_smtp->caFile();
    services.mail.connectTimeout = std::chrono::milliseconds(5000);
    services.mail.totalTimeout = std::chrono::milliseconds(30000);
    // Comes last because it takes the finished settings and returns the ones to use.
    services.mail = withShopRelayStandIn(services.mail);
    return services;
}

// Each call builds its own repositories, so two editors in one test share only what the fixture
// holds, such as the scope and the accounting service.
std::shared_ptr<AddInvoiceBloc> InvoiceStateTest::editor(bool b2b, bool connected)
{
    return std::make_shared<AddInvoiceBloc>(b2b, services(connected), store());
}

void InvoiceStateTest::settle(const std::shared_ptr<AddInvoiceBloc> &bloc)
{
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }, 30000));
}

// Built in memory and not read from the server, so a change made with writeStore() does not show
// up here.
Store InvoiceStateTest::store() const
{
    Store store;
    store.storeName = u"Werkstatt Müller"_s;
    store.email = u"info@werkstatt.example"_s;
    store.street = u"Hafenstraße 3"_s;
    store.plz = u"20457"_s;
    store.city = u"Hamburg"_s;
    store.storeNumber = 4711;
    store.taxNumber = u"22/815/08154"_s;
    store.invoiceEmail = u"Sehr verehrte/r {anrede} {nachname},\n\nanbei Ihre Rechnung."_s;
    store.emailSignature = u"Viele Grüße"_s;
    return store;
}

// Nothing is stored: the id is fixed, and a test that needs the customer on the server has to
// create it.
Customer InvoiceStateTest::customerWithMail()
{
    Customer customer = Customer::empty();
    customer.id = u"kunde-7"_s;
    customer.number = u"10023"_s;
    customer.anrede = u"Frau"_s;
    customer.firstName = u"Erika"_s;
    customer.lastName = u"Mustermann"_s;
    customer.street = u"Hauptstraße 1"_s;
    customer.plz = u"10115"_s;
    customer.city = u"Berlin"_s;
    customer.email = u"erika@example.org"_s;
    customer.category = u"Kunde"_s;
    return customer;
}

// Adds a new contact at the service on every call and keeps its id, which links the customer to
// that contact.
Customer InvoiceStateTest::serviceCustomer()
{
    Customer customer = customerWithMail();
    customer.lexContactId = service().addContact(lexoffice::contactJson(customer, false));
    return customer;
}

// Net goes to b2b and gross to b2c, and neither is worked out from the other or from the tax. The
// caller must pass matching values, such as 40 and 47.6 at 19 percent.
InvoicePosition InvoiceStateTest::position(qint64 number, const QString &name, double count, double net, double gross,
                                           std::optional<double> tax)
{
    InvoicePosition line;
    line.number = number;
    line.name = name;
    line.count = count;
    line.b2b = net;
    line.b2c = gross;
    line.tax = tax;
    return line;
}

// Writes straight to the shop's document, past the store repository.
void InvoiceStateTest::writeStore(const Json &data)
{
    await(appwrite::Databases(client()).updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                       shop().storeId, data));
}

Json InvoiceStateTest::readStore()
{
    return await(appwrite::Databases(client()).getDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                           shop().storeId));
}

StatisticDocument InvoiceStateTest::statistics()
{
    return await(AppwriteStatisticsRepository(scope()).loadStatisticDocument());
}

// Returns the server's total for the query and not the number of documents in the reply, so the
// page size does not limit it.
qint64 InvoiceStateTest::countDocuments(const char *collection, const QStringList &queries)
{
    return await(
               appwrite::Databases(client()).listDocuments(shop().databaseId, QString::fromLatin1(collection), queries))
        .total;
}

} // namespace corvalind::testing
