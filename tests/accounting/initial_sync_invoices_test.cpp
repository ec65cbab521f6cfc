#include "accounting/sync_world.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "corvalind/backend_ids.h"
#include "features/initial_sync/screens/initial_sync_screen.h"
#include "repositories/customer_repository/entities/customer_entity.h"
#include "repositories/invoice_repository/entities/invoice_entity.h"
#include "repositories/lexoffice/lex_invoice_handler.h"

#include <QHash>
#include <QSet>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using namespace initial_sync;
using testing::await;
using testing::InitialSyncTest;

const QString kInvoices = QString::fromLatin1(backend_ids::collection::kInvoices);

// Adds a direct read of the shop's invoice collection to the shared fixture, so the checks rest on
// stored documents and not on what the bloc reports.
class InitialSyncInvoicesTest : public InitialSyncTest
{
protected:
    // Reads page by page until one holds fewer than 100 documents. 490 invoices take five
    // requests, the last returning 90; exactly 500 take a sixth, empty one. Sorting by $id keeps
    // the order the same between requests, without which a page could repeat or skip documents.
    QList<Invoice> shopInvoices()
    {
        appwrite::Databases databases(client());
        QList<Invoice> all;
        for (int offset = 0;; offset += 100) {
            const appwrite::DocumentList page = await(databases.listDocuments(
                shop().databaseId, kInvoices,
                {appwrite::Query::limit(100), appwrite::Query::offset(offset), appwrite::Query::orderAsc(u"$id"_s)}));
            for (const Json &document : page.documents)
                all << InvoiceEntity::fromJson(document);
            if (page.documents.size() < 100)
                return all;
        }
    }
    // The predicate is a plain function pointer, so only lambdas without captures can be passed.
    static qsizetype countRows(const QList<InvoiceRow> &rows, bool (*kind)(const InvoiceRow &))
    {
        return std::count_if(rows.cbegin(), rows.cend(), kind);
    }
};

// 500 invoices at the service. The shop took 490 of them earlier, has since changed 20 (and linked them to its
// customer, jobs and tax id), and keeps 10 of its own. One changed invoice comes without its details.
TEST_F(InitialSyncInvoicesTest, TakesOverInvoicesAndNamesThoseWithoutDetails)
{
    const QString contactId = addServiceContact(7);
    for (int i = 0; i < 500; ++i)
        await(lexoffice::LexInvoiceHandler::createInvoice(m_connection, serviceInvoice(contactId, 10.0 + i), false,
                                                          false));
    auto earlier = makeBloc();
    ASSERT_EQ(run(earlier, LoadInvoices{}).invoices.size(), 500);
    // Rows start out selected, so taking ten out leaves 490 to sync. The last field picks the
    // list: false here for invoices, true for customers in the other test.
    for (int index = 0; index < 10; ++index)
        earlier->add(ChangeSelection{false, index, false});
    const InitialSyncState &took = run(earlier, SyncInvoices{});
    ASSERT_EQ(took.status, InitialSyncStatus::successInvoice) << took.message.value_or(QString()).toStdString();
    ASSERT_EQ(shopInvoices().size(), 490);

    QMap<QString, QString> changed; // voucher number → shop document id
    appwrite::Databases databases(client());
    // Stops at 20 distinct voucher numbers; the checks after the sync find the edited invoices
    // again by these keys.
    for (const InvoiceOverview &overview : await(m_invoices->listAllInvoiceOverviews())) {
        if (changed.size() == 20)
            break;
        changed.insert(overview.voucherNumber, *overview.localId);
        // The sum is the value the service must win back, while tax id, jobs and customer are the
        // shop's own data and must survive the sync.
        await(databases.updateDocument(shop().databaseId, kInvoices, *overview.localId,
                                       Json{{"sumBrutto", 1.0},
                                            {"taxID", "DE123456789"},
                                            {"jobIds", Json::array({"auftrag1"})},
                                            {"customerID", "kunde-7"}}));
    }
    // These ten exist only in the shop. They add no rows to the comparison, which still has 500,
    // but they do count among the stored invoices at the end.
    Json own = Json::array();
    for (int k = 0; k < 10; ++k) {
        Invoice invoice = serviceInvoice(QString(), 5.0);
        invoice.invoiceNumber = QString::number(900 + k);
        own.push_back(InvoiceEntity::toJson(invoice, shop().storeId, {.uploadJson = false}));
    }
    seedShop("invoices", own);
    // A marker value set before the sync. The later check asks only that it has been replaced, not
    // for a particular figure.
    await(m_statistics->setStatisticsValue(StatisticsCategory::openInvoices, Json(-7)));

    auto bloc = makeBloc();
    const InitialSyncState &loaded = run(bloc, LoadInvoices{});
    ASSERT_EQ(loaded.invoices.size(), 500);
    // 490 taken earlier minus 20 edited leaves 470 equal; the ten deselected ones come back as
    // new, and 470 + 10 + 20 gives all 500 rows.
    EXPECT_EQ(countRows(loaded.invoices, [](const InvoiceRow &r) { return r.isEqual; }), 470);
    EXPECT_EQ(countRows(loaded.invoices, [](const InvoiceRow &r) { return r.isNew(); }), 10);
    const auto differing = [](const InvoiceRow &r) { return !r.isNew() && !r.isEqual; };
    EXPECT_EQ(countRows(loaded.invoices, differing), 20);
    // Copied, because the row is still needed after the next run, whatever that does to the state
    // behind the reference.
    const InvoiceRow lost = *std::find_if(loaded.invoices.cbegin(), loaded.invoices.cend(), differing);
    if (const QString shots = qEnvironmentVariable("CORVALIND_ACCOUNTING_SHOTS"); !shots.isEmpty()) {
        InitialSyncScreen page(bloc); // pictures only when asked for
        page.resize(1000, 800);
        page.show();
        page.grab().save(shots + u"/sync_invoices_conflicts.png"_s);
    }
    // The service gives this invoice without its contact, so the shop cannot take it over whole.
    Json withoutContact = service().invoice(*lost.lexItem.id);
    // Replacing the whole address object drops the contact's id and keeps only a name. The answer
    // still has status 200, so it is the content that holds this invoice back, not a failed
    // request.
    withoutContact["address"] = Json::object({{"name", "Laufkunde"}});
    service().script("GET", u"/v1/invoices/"_s + *lost.lexItem.id, 200, withoutContact);

    const InitialSyncState &synced = run(bloc, SyncInvoices{});
    ASSERT_EQ(synced.status, InitialSyncStatus::successInvoice) << synced.message.value_or(QString()).toStdString();
    ASSERT_TRUE(synced.message.has_value());
    // The service's contact is no customer of this shop, so the new invoices are named as taken over without one.
    EXPECT_EQ(synced.message->section(u'\n', 0, 0), kWithoutDetails + lost.lexItem.voucherNumber);
    EXPECT_TRUE(synced.message->section(u'\n', 1, 1).startsWith(kWithoutCustomer));
    // Ten new and twenty differing rows make 30; the one without details is not sent.
    EXPECT_EQ(m_files->sentEntries, 29);

    const QList<Invoice> all = shopInvoices();
    // 490 from the first run, ten new ones and the shop's own ten. Updating the edited invoices
    // must not create second documents.
    EXPECT_EQ(all.size(), 510);
    // A set, so an invoice stored twice would count once: 500 ids mean that each service invoice
    // is present. Invoices without a service id are skipped.
    QSet<QString> serviceIds;
    for (const Invoice &invoice : all) {
        if (invoice.lexInvoiceId && !invoice.lexInvoiceId->isEmpty())
            serviceIds.insert(*invoice.lexInvoiceId);
        if (!changed.contains(invoice.invoiceNumber))
            continue;
        SCOPED_TRACE(invoice.invoiceNumber.toStdString());
        EXPECT_EQ(invoice.taxID, u"DE123456789"_s);
        EXPECT_EQ(invoice.jobIds, QStringList{u"auftrag1"_s});
        EXPECT_EQ(invoice.customerId, u"kunde-7"_s);
        // The service's invoices were created with amounts from 10.0 upwards and the edit wrote
        // 1.0, so 9.0 tells the two apart.
        if (invoice.invoiceNumber == lost.lexItem.voucherNumber)
            EXPECT_EQ(invoice.sumBrutto, 1.0) << "left as it was";
        else
            EXPECT_GT(invoice.sumBrutto, 9.0) << "the service's sum";
    }
    EXPECT_EQ(serviceIds.size(), 500);
    const StatisticDocument figures = await(m_statistics->loadStatisticDocument(StatisticsCategory::openInvoices));
    EXPECT_NE(figures.openInvoices, -7) << "recalculated";

    // Once the missing details arrive, the last row is taken over, and then nothing is left to send.
    auto later = makeBloc();
    EXPECT_EQ(countRows(run(later, LoadInvoices{}).invoices, differing), 1);
    EXPECT_EQ(run(later, SyncInvoices{}).status, InitialSyncStatus::successInvoice);
    // Taken after the last row has gone over, so any further upload by the final run shows up as a
    // difference.
    const int uploads = m_files->uploads;
    auto last = makeBloc();
    const QList<InvoiceRow> rows = run(last, LoadInvoices{}).invoices;
    EXPECT_EQ(countRows(rows, [](const InvoiceRow &r) { return r.isEqual; }), 500);
    EXPECT_EQ(run(last, SyncInvoices{}).status, InitialSyncStatus::successInvoice);
    EXPECT_EQ(m_files->uploads, uploads);
    EXPECT_EQ(shopInvoices().size(), 510);
}

// 300 contacts and 500 invoices, each invoice addressed to contact i % 300. The shop knows 290 of the contacts,
// ten of them only by number; of the ten it does not know, it takes over nine and leaves one out. Every invoice
// taken over then points to the shop's customer of its contact; those of the contact left out point to none
// and are named.
TEST_F(InitialSyncInvoicesTest, LinksNewInvoicesToTheShopsCustomerOfTheirContact)
{
    QStringList contacts;
    for (int i = 0; i < 300; ++i)
        contacts << addServiceContact(i);
    const QList<Customer> atService = await(m_customers->listAllLexofficeCustomers());
    ASSERT_EQ(atService.size(), 300);
    Json seed = Json::array();
    for (Customer local : atService) {
        // The position in contacts decides the case: 0 to 9 stay unknown to the shop, 10 to 19
        // lose their link, and 20 to 299 are seeded with it.
        const qsizetype i = contacts.indexOf(*local.lexContactId);
        if (i < 10)
            continue;
        local.id.clear();
        if (i < 20)
            local.lexContactId = std::nullopt; // known by number only, linked by the customers' run
        Json entry = CustomerEntity::toJson(local, shop().storeId, true, false);
        entry["$id"] = "";
        seed.push_back(std::move(entry));
    }
    seedShop("customers", seed);

    auto customers = makeBloc();
    // Held by value, so the iterator found below stays valid while the bloc goes on to handle
    // further events.
    const QList<CustomerRow> customerRows = run(customers, LoadCustomers{}).customers;
    const auto leftOut = std::find_if(customerRows.cbegin(), customerRows.cend(),
                                      [&](const CustomerRow &r) { return r.lexItem.lexContactId == contacts[0]; });
    ASSERT_NE(leftOut, customerRows.cend());
    ASSERT_TRUE(leftOut->isNew());
    customers->add(ChangeSelection{false, leftOut->index, true});
    ASSERT_EQ(run(customers, SyncCustomers{}).status, InitialSyncStatus::successCustomer);

    // Created only after the customers' sync, so the links are in place when the invoices are
    // taken over. Contacts 0 to 199 get two invoices each, the other hundred get one.
    for (int i = 0; i < 500; ++i)
        await(lexoffice::LexInvoiceHandler::createInvoice(m_connection, serviceInvoice(contacts[i % 300], 10.0 + i),
                                                          false, false));
    auto bloc = makeBloc();
    ASSERT_EQ(run(bloc, LoadInvoices{}).invoices.size(), 500);
    const InitialSyncState &synced = run(bloc, SyncInvoices{});
    ASSERT_EQ(synced.status, InitialSyncStatus::successInvoice) << synced.message.value_or(QString()).toStdString();

    QHash<QString, QString> shopCustomerOf; // contact → the shop's customer linked to it
    for (const Customer &customer : await(m_customers->listAllCustomers())) {
        if (customer.lexContactId)
            shopCustomerOf.insert(*customer.lexContactId, customer.id);
    }
    // 280 seeded with their link, ten linked by the customers' run and nine newly taken over; only
    // contact 0 is missing.
    ASSERT_EQ(shopCustomerOf.size(), 299);
    const QList<Invoice> all = shopInvoices();
    ASSERT_EQ(all.size(), 500);
    QStringList unlinked;
    for (const Invoice &invoice : all) {
        SCOPED_TRACE(invoice.invoiceNumber.toStdString());
        const QString contact = invoice.lexContactId.value_or(QString());
        ASSERT_TRUE(contacts.contains(contact));
        if (contact == contacts[0]) {
            // A customer id that is unset and one that is empty both count as none.
            EXPECT_EQ(invoice.customerId.value_or(QString()), QString()) << "no customer of the shop is its own";
            unlinked << invoice.invoiceNumber;
            continue;
        }
        // Checked first, because value() returns an empty string for an unknown key, which an
        // empty customer id would match.
        ASSERT_TRUE(shopCustomerOf.contains(contact));
        EXPECT_EQ(invoice.customerId, shopCustomerOf.value(contact));
    }
    // Invoices 0 and 300 both belong to contact 0, as 300 % 300 is 0.
    ASSERT_EQ(unlinked.size(), 2);
    ASSERT_TRUE(synced.message.has_value());
    for (const QString &number : unlinked)
        EXPECT_TRUE(synced.message->contains(number)) << synced.message->toStdString();
    // No invoice lacks its details here, so the customer line comes first; in the other test it is
    // the second line.
    EXPECT_TRUE(synced.message->startsWith(kWithoutCustomer)) << synced.message->toStdString();

    const int uploads = m_files->uploads;
    auto again = makeBloc();
    const QList<InvoiceRow> rows = run(again, LoadInvoices{}).invoices;
    EXPECT_EQ(countRows(rows, [](const InvoiceRow &r) { return r.isEqual; }), 500);
    const InitialSyncState &second = run(again, SyncInvoices{});
    EXPECT_EQ(second.status, InitialSyncStatus::successInvoice);
    // The two invoices without a customer count as equal by now, so they are neither sent nor
    // named again.
    EXPECT_FALSE(second.message.has_value());
    EXPECT_EQ(m_files->uploads, uploads) << "the second run sends nothing";
}

} // namespace
} // namespace corvalind
