// Writes that the user may try again, on the records' side: a number given back only while no other device took
// the next one, a linked customer saved again after its own write failed, and contact ids that never steer a
// request to the accounting service elsewhere.

#include "accounting_fixture.h"

#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/lexoffice/contact_json.h"
#include "repositories/lexoffice/invoice_json.h"
#include "repositories/lexoffice/lex_customer_handler.h"
#include "repositories/lexoffice/lexoffice_customer_contacts.h"
#include "repositories/store_repository/number_counters.h"
#include "repositories/store_repository/store_ids.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"

#include <QTimeZone>

#include <functional>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using lexoffice::LexCustomerHandler;
using testing::AccountingStandIn;
using testing::AccountingTest;
using testing::await;

const QString kUuid = u"6f1e2b8a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"_s;

class RecordsRetryTest : public AccountingTest
{
protected:
    qint64 invoiceCounter()
    {
        const Json store = await(appwrite::Databases(client()).getDocument(
            store_ids::mainDatabase(), store_ids::storesCollection(), shop().storeId));
        return jsonInt(store, "invoiceNumber", 0);
    }
    void setInvoiceCounter(qint64 value)
    {
        await(appwrite::Databases(client()).updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                           shop().storeId, Json{{"invoiceNumber", value}}));
    }

    static Customer person()
    {
        Customer customer = Customer::empty();
        customer.lastName = u"Kranich"_s;
        customer.city = u"Kiel"_s;
        customer.category = u"Kunde"_s;
        return customer;
    }
};

// An unanswered creation at the service is recognised among its vouchers only by all three: contact, instant and
// gross sum to the cent.
TEST(UnansweredServiceInvoice, AVoucherMatchesOnlyWithItsContactInstantAndSum)
{
    Invoice sent;
    sent.date = QDateTime(QDate(2026, 3, 29), QTime(3, 0, 0, 250), QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    sent.lexContactId = kUuid;
    InvoicePosition line;
    line.count = 1;
    line.b2c = 59.5;
    line.b2b = 50.0;
    line.tax = 19;
    sent.positions = {line};
    InvoiceOverview same;
    same.contactId = kUuid;
    same.voucherDate = sent.date.toUTC();
    same.sumBrutto = 59.5;
    struct Case
    {
        const char *name;
        std::function<void(InvoiceOverview &)> change;
        bool matches;
    } cases[] = {
        {"the same, in another zone", {}, true},
        {"another contact", [](InvoiceOverview &row) { row.contactId = u"00000000-0000-4000-8000-000000000000"_s; },
         false},
        {"no contact", [](InvoiceOverview &row) { row.contactId.reset(); }, false},
        {"a millisecond later", [](InvoiceOverview &row) { row.voucherDate = row.voucherDate.addMSecs(1); }, false},
        {"a cent more", [](InvoiceOverview &row) { row.sumBrutto = 59.51; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceOverview row = same;
        if (c.change)
            c.change(row);
        EXPECT_EQ(lexoffice::isVoucherOf(row, sent), c.matches);
    }
}

// A number goes back to the counter only while the counter still holds it: a later number another device took
// meanwhile is never handed out a second time.
TEST_F(RecordsRetryTest, AReservedNumberIsGivenBackOnlyWhileNoLaterOneWasTaken)
{
    struct Case
    {
        const char *name;
        int takenMeanwhile; // numbers other devices reserved after ours
        bool givenBack;
        qint64 counterAfter;
    } cases[] = {
        {"alone", 0, true, 500},
        {"one taken after it", 1, false, 502},
        {"two taken after it", 2, false, 503},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setInvoiceCounter(500);
        const qint64 ours = await(reserveNextNumber(scope(), NumberCounter::invoice));
        ASSERT_EQ(ours, 501);
        for (int i = 0; i < c.takenMeanwhile; ++i)
            await(reserveNextNumber(scope(), NumberCounter::invoice));
        EXPECT_EQ(await(releaseReservedNumber(scope(), NumberCounter::invoice, ours)), c.givenBack);
        EXPECT_EQ(invoiceCounter(), c.counterAfter);
        const qint64 next = await(reserveNextNumber(scope(), NumberCounter::invoice));
        EXPECT_EQ(next, c.counterAfter + 1) << "never a number another device holds";
    }
}

// Only the service's plain UUID reaches a path: anything around it (a path, a query, a line break) is refused
// before a request leaves, so no id can turn a contact request into another one.
TEST_F(RecordsRetryTest, AContactIdIsTheWholeUuidOrNothingIsSent)
{
    const PartnerConnection connection = liveConnection();
    const QString hostile[] = {
        u"../invoices/"_s + kUuid,    kUuid + u"?finalize=true"_s, kUuid + u"\n"_s, kUuid + u"\r\n"_s, u" "_s + kUuid,
        kUuid + u"/../../invoices"_s,
    };
    for (const QString &id : hostile)
        expectContactIdRefused(connection, id, person());
    const QString known = service().addContact(lexoffice::contactJson(person(), false));
    EXPECT_EQ(await(LexCustomerHandler::getLexofficeCustomer(connection, known)).lexContactId, known)
        << "the plain id still passes";
}

// The contact is changed at the service, then the customer's own document is refused: saving the same form
// again stores it, over the contact version the first save made instead of running into its own change.
TEST_F(RecordsRetryTest, ALinkedCustomerIsSavedAgainAfterItsOwnWriteFailed)
{
    auto partners = std::shared_ptr<AppwritePartnerRepository>(partnerRepository());
    const PartnerConnection connection = connect(*partners);
    auto contacts = std::make_shared<lexoffice::LexofficeCustomerContacts>(partners, connection);
    AppwriteCustomerRepository customers(scope(), contacts);
    const Customer created = await(customers.createCustomer(person()));
    ASSERT_TRUE(created.lexContactId);

    // What the editor holds: the customer as it was loaded, with the city changed.
    const Customer edited = created.copyWith({.city = u"Lübeck"_s});
    server().backend().databases().failNextWrite(backend_ids::collection::kCustomersAndSuppliers);
    EXPECT_ANY_THROW(await(customers.updateCustomer(edited)));

    service().clearReceived();
    const Customer stored = await(customers.updateCustomer(edited));
    QList<QByteArray> sent;
    for (const AccountingStandIn::Received &request : service().receivedOn(u"/v1/contacts/"_s + *created.lexContactId))
        sent << request.method;
    EXPECT_EQ(sent, QList<QByteArray>{"PUT"}) << "sent over the version its own first try made, no conflict";
    EXPECT_EQ(stored.city, u"Lübeck"_s);
    EXPECT_EQ(await(customers.getCustomerById(created.id)).city, u"Lübeck"_s);
    const Json contact = service().contact(*created.lexContactId);
    EXPECT_EQ(contact["addresses"]["billing"][0]["city"], "Lübeck");
    EXPECT_EQ(stored.version, std::optional<qint64>(jsonInt(contact, "version", -1)));
}

} // namespace
} // namespace corvalind
