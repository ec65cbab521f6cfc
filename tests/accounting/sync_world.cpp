/*
 * Builds the world the synchronisation tests run in: repositories over one shop scope and one
 * partner connection, the state holders working on them, and sample contacts and invoices for the
 * service's side. A test seeds the shop or the service first, takes a state holder from makeBloc
 * and passes it to run with an event. Uploads go through the counting wrapper in m_files, so its
 * counters show what a run sent. TearDown closes the state holders before the base fixture goes
 * down.
 */
#include "accounting/sync_world.h"

#include "repositories/lexoffice/contact_json.h"
#include "repositories/lexoffice/lexoffice_customer_contacts.h"

#include <QTimeZone>

namespace corvalind::testing {

using namespace Qt::StringLiterals;

void InitialSyncTest::SetUp()
{
    AccountingTest::SetUp();
    m_partners = partnerRepository();
    m_connection = connect(*m_partners);
    m_customers = std::make_shared<AppwriteCustomerRepository>(
        scope(), std::make_shared<lexoffice::LexofficeCustomerContacts>(m_partners, m_connection));
    m_serviceInvoices = std::make_shared<lexoffice::LexofficeInvoiceService>(m_partners, m_connection);
    m_invoices = std::make_shared<AppwriteInvoiceRepository>(scope(), m_serviceInvoices);
    // Imports are polled at short intervals, so that waiting for an upload adds little to a test's
    // time.
    AppwriteFileHandlingRepository::Polling quick;
    quick.interval = std::chrono::milliseconds(50);
    quick.firstPause = std::chrono::milliseconds(10);
    m_files = std::make_shared<CountingFiles>(std::make_shared<AppwriteFileHandlingRepository>(scope(), quick));
    m_statistics = std::make_shared<AppwriteStatisticsRepository>(scope());
}

void InitialSyncTest::TearDown()
{
    for (const auto &bloc : m_blocs)
        bloc->close();
    m_blocs.clear();
    m_statistics.reset();
    AccountingTest::TearDown();
}

std::shared_ptr<InitialSyncBloc> InitialSyncTest::makeBloc(std::shared_ptr<StatisticsRepository> statistics)
{
    // Without statistics of its own, a state holder shares m_statistics with the others made that
    // way.
    InitialSyncBloc::Repositories repositories{
        m_customers,   m_files, m_invoices, m_serviceInvoices, statistics ? std::move(statistics) : m_statistics,
        shop().storeId};
    auto bloc = std::make_shared<InitialSyncBloc>(std::move(repositories));
    m_blocs.push_back(bloc);
    return bloc;
}

const InitialSyncState &InitialSyncTest::run(const std::shared_ptr<InitialSyncBloc> &bloc, InitialSyncEvent event)
{
    // Every load and synchronisation passes through loading; it has ended with the first state after that.
    QObject watcher;
    // Two flags are needed: a state that is not loading counts as the end only after loading was
    // seen, so the idle state before the event cannot end the wait.
    bool started = false;
    bool ended = false;
    bloc->subscribe(&watcher, [&](const InitialSyncState &, const InitialSyncState &next) {
        started = started || next.status == InitialSyncStatus::loading;
        ended = ended || (started && next.status != InitialSyncStatus::loading);
    });
    bloc->add(std::move(event));
    // A timeout is recorded as a failure but does not stop here; the caller still gets the current
    // state.
    EXPECT_TRUE(waitUntil([&] { return ended; }, 120000));
    return bloc->state();
}

QString InitialSyncTest::addServiceContact(int i)
{
    Customer customer = Customer::empty();
    customer.anrede = i % 2 ? u"Herr"_s : u"Frau"_s;
    customer.firstName = u"Vorname%1"_s.arg(i);
    customer.lastName = u"Nachname%1"_s.arg(i);
    customer.street = u"Hauptstraße %1"_s.arg(i);
    customer.plz = u"10115"_s;
    customer.city = u"Berlin"_s;
    customer.email = u"kunde%1@example.com"_s.arg(i);
    customer.telephone = u"030 %1"_s.arg(100000 + i);
    return service().addContact(lexoffice::contactJson(customer, false));
}

void InitialSyncTest::seedShop(const char *family, Json entries)
{
    Json package = Json::object();
    package[family] = std::move(entries);
    await(m_files->uploadCvd(std::move(package), false));
    // Seeding runs through the counting wrapper too. Zeroing both counters leaves only later
    // uploads in them, and also drops whatever was counted before the seeding.
    m_files->uploads = 0;
    m_files->sentEntries = 0;
}

Invoice InitialSyncTest::serviceInvoice(const QString &contactId, double gross) const
{
    Invoice invoice;
    invoice.date = QDateTime(QDate(2026, 2, 10), QTime(10, 0), QTimeZone::utc());
    invoice.customer = Customer::empty();
    invoice.customer.firstName = u"Vorname"_s;
    invoice.customer.lastName = u"Nachname"_s;
    invoice.customer.lexContactId = contactId;
    InvoicePosition position;
    position.name = u"Reparatur"_s;
    position.count = 1;
    // The net price at 19 % tax: a gross of 119 gives b2b 100 and b2c 119.
    position.b2b = gross / 1.19;
    position.b2c = gross;
    invoice.positions = {position};
    // The sums are calculated from the positions, so these must be set first.
    invoice.sumBrutto = invoice.calculatedSumBrutto();
    invoice.sumNetto = invoice.calculatedSumNetto();
    invoice.freeText = u"Danke"_s;
    return invoice;
}

} // namespace corvalind::testing
