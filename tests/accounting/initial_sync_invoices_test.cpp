#include "accounting/sync_world.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "corvalind/backend_ids.h"
#include "features/initial_sync/screens/initial_sync_screen.h"
#include "repositories/invoice_repository/entities/invoice_entity.h"
#include "repositories/lexoffice/lex_invoice_handler.h"

#include <QSet>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using namespace initial_sync;
using testing::await;
using testing::InitialSyncTest;

const QString kInvoices = QString::fromLatin1(backend_ids::collection::kInvoices);

class InitialSyncInvoicesTest : public InitialSyncTest
{
protected:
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
    for (int index = 0; index < 10; ++index)
        earlier->add(ChangeSelection{false, index, false});
    const InitialSyncState &took = run(earlier, SyncInvoices{});
    ASSERT_EQ(took.status, InitialSyncStatus::successInvoice) << took.message.value_or(QString()).toStdString();
    ASSERT_EQ(shopInvoices().size(), 490);

    QMap<QString, QString> changed; // voucher number → shop document id
    appwrite::Databases databases(client());
    for (const InvoiceOverview &overview : await(m_invoices->listAllInvoiceOverviews())) {
        if (changed.size() == 20)
            break;
        changed.insert(overview.voucherNumber, *overview.localId);
        await(databases.updateDocument(shop().databaseId, kInvoices, *overview.localId,
                                       Json{{"sumBrutto", 1.0},
                                            {"taxID", "DE123456789"},
                                            {"jobIds", Json::array({"auftrag1"})},
                                            {"customerID", "kunde-7"}}));
    }
    Json own = Json::array();
    for (int k = 0; k < 10; ++k) {
        Invoice invoice = serviceInvoice(QString(), 5.0);
        invoice.invoiceNumber = QString::number(900 + k);
        own.push_back(InvoiceEntity::toJson(invoice, shop().storeId, {.uploadJson = false}));
    }
    seedShop("invoices", own);
    await(m_statistics->setStatisticsValue(StatisticsCategory::openInvoices, Json(-7)));

    auto bloc = makeBloc();
    const InitialSyncState &loaded = run(bloc, LoadInvoices{});
    ASSERT_EQ(loaded.invoices.size(), 500);
    EXPECT_EQ(countRows(loaded.invoices, [](const InvoiceRow &r) { return r.isEqual; }), 470);
    EXPECT_EQ(countRows(loaded.invoices, [](const InvoiceRow &r) { return r.isNew(); }), 10);
    const auto differing = [](const InvoiceRow &r) { return !r.isNew() && !r.isEqual; };
    EXPECT_EQ(countRows(loaded.invoices, differing), 20);
    const InvoiceRow lost = *std::find_if(loaded.invoices.cbegin(), loaded.invoices.cend(), differing);
    if (const QString shots = qEnvironmentVariable("CORVALIND_ACCOUNTING_SHOTS"); !shots.isEmpty()) {
        InitialSyncScreen page(bloc); // pictures only when asked for
        page.resize(1000, 800);
        page.show();
        page.grab().save(shots + u"/sync_invoices_conflicts.png"_s);
    }
    // The service gives this invoice without its contact, so the shop cannot take it over whole.
    Json withoutContact = service().invoice(*lost.lexItem.id);
    withoutContact["address"] = Json::object({{"name", "Laufkunde"}});
    service().script("GET", u"/v1/invoices/"_s + *lost.lexItem.id, 200, withoutContact);

    const InitialSyncState &synced = run(bloc, SyncInvoices{});
    ASSERT_EQ(synced.status, InitialSyncStatus::successInvoice) << synced.message.value_or(QString()).toStdString();
    ASSERT_TRUE(synced.message.has_value());
    EXPECT_EQ(*synced.message, kWithoutDetails + lost.lexItem.voucherNumber);
    EXPECT_EQ(m_files->sentEntries, 29);

    const QList<Invoice> all = shopInvoices();
    EXPECT_EQ(all.size(), 510);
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
    const int uploads = m_files->uploads;
    auto last = makeBloc();
    const QList<InvoiceRow> rows = run(last, LoadInvoices{}).invoices;
    EXPECT_EQ(countRows(rows, [](const InvoiceRow &r) { return r.isEqual; }), 500);
    EXPECT_EQ(run(last, SyncInvoices{}).status, InitialSyncStatus::successInvoice);
    EXPECT_EQ(m_files->uploads, uploads);
    EXPECT_EQ(shopInvoices().size(), 510);
}

} // namespace
} // namespace corvalind
