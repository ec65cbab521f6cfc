// The invoice list's state holder against the local server: pages, the open amount, changes from another
// device, and the print and CSV export of a period.

#include "invoice_state_fixture.h"

#include "appwrite/account.h"
#include "appwrite/client.h"
#include "components/document_opener.h"
#include "features/invoices/blocs/invoice_list/invoice_bloc.h"
#include "features/invoices/screens/pdf_invoice_documents.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "support/wait_until.h"

#include <QFileInfo>
#include <QTimeZone>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::InvoiceStateTest;
using testing::StatusTrail;
using testing::waitUntil;

// Calendar days in these tests are days in this zone. On 31 March 2026 it is already on summer
// time, so 1 April 00:30 here is still 31 March 22:30 in UTC: a period cut by UTC days would take
// in an invoice that belongs to the next month.
const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

// Lists made through list() are remembered here and closed in TearDown, so a test that ends early
// on a failed ASSERT still leaves no list running into the next one.
class InvoiceListTest : public InvoiceStateTest
{
protected:
    // All repositories share the one scope passed in. The invoice repository gets no accounting
    // service, and the documents go through m_launcher, where a test can look up which files were
    // opened.
    InvoiceListServices listServices(const std::shared_ptr<StoreScope> &scope)
    {
        return InvoiceListServices{
            .customers = std::make_shared<AppwriteCustomerRepository>(scope),
            .invoices = std::make_shared<AppwriteInvoiceRepository>(scope),
            .jobs = std::make_shared<AppwriteJobRepository>(scope),
            .parts = std::make_shared<AppwritePartRepository>(scope),
            .store = std::make_shared<AppwriteStoreRepository>(scope),
            .documents = std::make_shared<PdfInvoiceDocuments>(std::make_shared<DocumentOpener>(m_launcher))};
    }
    std::shared_ptr<InvoiceBloc> list()
    {
        auto bloc = std::make_shared<InvoiceBloc>(listServices(scope()), store());
        m_lists.append(bloc);
        return bloc;
    }
    // Events are worked off after add() returns, so a test has to settle before it reads the
    // state. A timeout fails the test, but the ASSERT only leaves this helper; the caller runs on.
    static void settleList(const std::shared_ptr<InvoiceBloc> &bloc)
    {
        ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }, 30000));
    }
    // Stores an invoice with a single position at 19 percent: a gross of 119.0 gives a net of
    // 100.0. The last name can differ between invoices while the customer id stays the same. Use
    // the returned invoice, not the input, for the id and the number.
    Invoice invoiceOn(const QDateTime &date, double gross, const QString &lastName = u"Mustermann"_s)
    {
        Invoice invoice;
        invoice.date = date;
        invoice.customer = customerWithMail();
        invoice.customer.lastName = lastName;
        invoice.customerId = invoice.customer.id;
        invoice.positions = {position(10, u"Reparatur"_s, 1, gross / 1.19, gross)};
        // Both sums come from the position, so the header cannot disagree with the line.
        invoice.sumBrutto = invoice.calculatedSumBrutto();
        invoice.sumNetto = invoice.calculatedSumNetto();
        return await(AppwriteInvoiceRepository(scope()).createInvoice(invoice, false, false));
    }
    // The lists are closed before the base class takes down the services they work with.
    void TearDown() override
    {
        for (const auto &bloc : m_lists)
            bloc->close();
        m_lists.clear();
        InvoiceStateTest::TearDown();
    }
    // Shared ownership keeps a list alive until TearDown, even when the test's own pointer is
    // already gone.
    QList<std::shared_ptr<InvoiceBloc>> m_lists;
};

// A voided invoice owes nothing, whatever its open sum says. With a service id the claim is taken
// off the gross sum, 119.0 - 19.0 = 100.0, and without a claim the open sum counts. The shop's own
// invoices go by the open sum alone, so a claim of 10.0 leaves 60.0 untouched. A negative or
// missing open sum yields 0.0.
TEST(InvoiceOpenAmount, FollowsTheServiceStatusAndTheClaim)
{
    struct Case
    {
        const char *name;
        std::optional<QString> status;
        std::optional<QString> lexInvoiceId;
        std::optional<double> claimed;
        std::optional<double> openSum;
        double expected;
    };
    const Case cases[] = {
        {"voided at the service", u"voided"_s, u"lex-1"_s, 50.0, 119.0, 0.0},
        {"service invoice with a claim", u"open"_s, u"lex-1"_s, 19.0, std::nullopt, 100.0},
        {"service invoice without a claim", u"open"_s, u"lex-1"_s, std::nullopt, 80.0, 80.0},
        {"own invoice", std::nullopt, std::nullopt, 10.0, 60.0, 60.0},
        {"own invoice with an empty service id", std::nullopt, u""_s, 10.0, 60.0, 60.0},
        {"own invoice overpaid", std::nullopt, std::nullopt, std::nullopt, -5.0, 0.0},
        {"own invoice without open sum", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Invoice invoice;
        invoice.sumBrutto = 119.0;
        invoice.status = c.status;
        invoice.lexInvoiceId = c.lexInvoiceId;
        invoice.claimed = c.claimed;
        invoice.openSum = c.openSum;
        EXPECT_DOUBLE_EQ(invoiceOpenAmount(invoice), c.expected);
    }
}

// The 27 invoices make one full page of 25 and a second page of 2, which is what the offsets below
// are measured against.
TEST_F(InvoiceListTest, PagesAreReadWithTheirOpenAmountAndOffsetsStayInRange)
{
    // Invoice i is dated i minutes back and costs 10.0 + i, so newest first means the smallest
    // amount first. The amount of the first row therefore proves the sort order.
    for (int i = 0; i < 27; ++i)
        invoiceOn(QDateTime::currentDateTime().addSecs(-60 * i), 10.0 + i);
    auto bloc = list();
    // This is the only event sent, yet the first page is expected as well as the taxes. The two
    // rates are the ones the fixture's SetUp writes.
    bloc->add(invoices::LoadInvoiceTaxes{});
    settleList(bloc);
    ASSERT_EQ(bloc->state().status, InvoiceStatus::loaded);
    EXPECT_EQ(bloc->state().taxes.size(), 2);
    EXPECT_EQ(bloc->state().totalDocumentCount, 27);
    // An ASSERT, because the next lines take the first row and need one to be there.
    ASSERT_EQ(bloc->state().data->size(), 25);
    EXPECT_DOUBLE_EQ(bloc->state().data->first().sumBrutto, 10.0) << "newest first";
    EXPECT_DOUBLE_EQ(invoiceOpenAmount(bloc->state().data->first()), 10.0);

    struct Case
    {
        std::optional<int> offset;
        int shown;
        qsizetype rows;
    };
    // An offset past the end shows the last page there is, not an empty one.
    const Case cases[] = {{-5, 0, 25}, {25, 25, 2}, {60, 25, 2}, {std::nullopt, 0, 25}};
    // The cases run on one list, each starting from the page the one before left. The last
    // therefore starts at offset 25 and shows that an omitted offset goes back to 0 instead of
    // keeping the page. Offset 60 ends at 25, where the last page of 27 rows begins.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset.value_or(-1));
        bloc->add(invoices::LoadInvoice{.offset = c.offset});
        settleList(bloc);
        EXPECT_EQ(bloc->state().offset, c.shown);
        EXPECT_EQ(bloc->state().data->size(), c.rows);
    }

    // A search starts at the first page and paging keeps it.
    invoiceOn(QDateTime::currentDateTime(), 99.0, u"Zander"_s);
    // The shop now holds 28 invoices, so a total of 1 shows that the count follows the search and
    // not the whole collection.
    bloc->add(invoices::LoadInvoice{.query = u"Zander"_s});
    settleList(bloc);
    EXPECT_EQ(bloc->state().totalDocumentCount, 1);
    // Only the offset is given: a query that is left out means the current one stays.
    bloc->add(invoices::LoadInvoice{.offset = 0});
    settleList(bloc);
    EXPECT_EQ(bloc->state().query, u"Zander"_s);
    EXPECT_EQ(bloc->state().totalDocumentCount, 1);
}

// Another device records a payment: the list reads the page it shows again, with its offset and search.
TEST_F(InvoiceListTest, AChangeFromASecondClientReloadsTheSamePage)
{
    QList<Invoice> made;
    // Thirty invoices leave five on the page at offset 25, so a reload that fell back to the first
    // page would show in the row count.
    for (int i = 0; i < 30; ++i)
        made.append(invoiceOn(QDateTime::currentDateTime().addSecs(-60 * i), 20.0));
    auto bloc = list();
    bloc->add(invoices::LoadInvoiceTaxes{});
    bloc->add(invoices::InvoiceSubscribe{});
    settleList(bloc);
    bloc->add(invoices::LoadInvoice{.offset = 25, .query = u""_s});
    settleList(bloc);
    ASSERT_EQ(bloc->state().data->size(), 5);
    // A copy, since the reload replaces the rows while the id is still needed for the payment and
    // the wait.
    const Invoice shown = bloc->state().data->first();
    EXPECT_DOUBLE_EQ(invoiceOpenAmount(shown), 20.0);

    // The second client signs in with a session of its own and has its own scope. The list shares
    // no object with it, so news of the payment can reach the list only through its subscription.
    appwrite::Client other(server().clientSettings());
    await(appwrite::Account(other).createEmailPasswordSession(shop().ownerEmail, shop().ownerPassword));
    AppwriteInvoiceRepository elsewhere(scopeOf(other));
    const InvoicePayment payment{
        .date = QDateTime::currentDateTime(), .sum = 5.0, .invoiceID = shown.id, .paymentType = u"Bar"_s};
    // The trail has to start before the payment, or the passing loading status could be missed.
    StatusTrail trail(bloc);
    await(elsewhere.addInvoicePayment(payment, false));
    // Waiting for idle alone would return at once, because the list is idle until the change
    // arrives. The condition therefore asks for the result, 20.0 - 5.0 = 15.0, and checks that
    // there are rows before it touches the first.
    ASSERT_TRUE(waitUntil(
        [&] {
            return bloc->isIdle() && bloc->state().status == InvoiceStatus::loaded && bloc->state().data &&
                !bloc->state().data->isEmpty() && bloc->state().data->first().id == shown.id &&
                sameMoney(invoiceOpenAmount(bloc->state().data->first()), 15.0);
        },
        15000));
    EXPECT_TRUE(trail.statuses.contains(InvoiceStatus::loading)) << "the page was read again";
    EXPECT_EQ(bloc->state().offset, 25);
    EXPECT_EQ(bloc->state().data->size(), 5);

    // Closed, the list follows nothing more.
    bloc->close();
    // The same payment once more: a list that still followed changes would go down to 10.0. The
    // closed one keeps its last state readable.
    await(elsewhere.addInvoicePayment(payment, false));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(invoiceOpenAmount(bloc->state().data->first()), 15.0);
}

// The period includes its last day: invoices of that afternoon are printed and exported.
TEST_F(InvoiceListTest, APeriodPrintAndItsCsvIncludeTheEndDay)
{
    // The first two invoices lie on either side of the period's inner days, the third half an hour
    // after its end. The end is given as 31 March 00:00, so the invoice of 17:45 that day is found
    // only if the end counts as a whole day.
    const Invoice first = invoiceOn(QDateTime(QDate(2026, 3, 2), QTime(9, 0), kBerlin), 119.0);
    const Invoice last = invoiceOn(QDateTime(QDate(2026, 3, 31), QTime(17, 45), kBerlin), 59.5);
    invoiceOn(QDateTime(QDate(2026, 4, 1), QTime(0, 30), kBerlin), 11.9); // after the period
    const Invoice cancelled = invoiceOn(QDateTime(QDate(2026, 3, 20), QTime(11, 0), kBerlin), 23.8);
    // Cancelled invoices stay out of the export unless asked for, so this one must be missing from
    // the first CSV.
    await(AppwriteInvoiceRepository(scope()).stornoInvoice(cancelled));
    // Paying 19.0 of 119.0 by card gives the first invoice the open amount 100,00 and the payment
    // type that the CSV is checked for.
    await(AppwriteInvoiceRepository(scope()).addInvoicePayment(
        InvoicePayment{.date = QDateTime(QDate(2026, 3, 3), QTime(10, 0), kBerlin),
                       .sum = 19.0,
                       .invoiceID = first.id,
                       .paymentType = u"Karte"_s},
        false));
    auto bloc = list();
    settleList(bloc);
    // As the dialog picks days: each at 00:00.
    const invoices::PrintInvoices period{.start = QDateTime(QDate(2026, 3, 1), QTime(0, 0), kBerlin),
                                         .end = QDateTime(QDate(2026, 3, 31), QTime(0, 0), kBerlin)};

    invoices::PrintInvoices print = period;
    bloc->add(print);
    settleList(bloc);
    EXPECT_EQ(bloc->state().status, InvoiceStatus::loaded);
    // A print ends in exactly one file handed to the launcher.
    ASSERT_EQ(m_launcher->opened.size(), 1);
    EXPECT_TRUE(QFileInfo(m_launcher->opened.first()).fileName().startsWith(u"Rechnungen_"_s));
    EXPECT_GT(QFileInfo(m_launcher->opened.first()).size(), 1000);

    invoices::PrintInvoices csv = period;
    csv.csv = true;
    // Started after the print has settled, so it records the statuses of the export alone.
    StatusTrail trail(bloc);
    bloc->add(csv);
    settleList(bloc);
    // csvSuccess is only passed through on the way to loaded. After settling it can be seen in the
    // trail but no longer in the state, while the rows stay there.
    EXPECT_EQ(trail.statuses, (QList{InvoiceStatus::loading, InvoiceStatus::csvSuccess, InvoiceStatus::loaded}));
    ASSERT_TRUE(bloc->state().csvData);
    const CsvRows rows = *bloc->state().csvData;
    // Two invoices give three rows, and the invoices begin at index 1.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1][0], first.invoiceNumber);
    EXPECT_EQ(rows[1][6], u"100,00"_s);
    EXPECT_EQ(rows[1][8], u"Karte"_s);
    EXPECT_EQ(rows[2][0], last.invoiceNumber);
    EXPECT_EQ(rows[2][1], u"31.03.2026"_s);

    // Asked for, the cancelled invoice joins in number order with its cancellation day.
    csv.includeStorno = true;
    // The event is the same as before except for the flag, so the added row can only come from it.
    bloc->add(csv);
    settleList(bloc);
    ASSERT_TRUE(bloc->state().csvData);
    ASSERT_EQ(bloc->state().csvData->size(), 4);
    // Dated 20 March, the invoice would stand between the other two by date. It was created last
    // and has the highest number, so it comes at the end.
    EXPECT_EQ(bloc->state().csvData->at(3)[0], cancelled.invoiceNumber);
    // The cancellation happened while the test ran, so only the presence of a day is checked, not
    // a fixed value.
    EXPECT_FALSE(bloc->state().csvData->at(3)[7].toString().isEmpty());
}

// The shop has an invoice in March, so it is the period of May that is empty and not the shop.
// Print and export fail with the same text, which speaks of the PDF in both cases.
TEST_F(InvoiceListTest, AnEmptyPeriodIsNamedForPrintAndCsvAlike)
{
    invoiceOn(QDateTime(QDate(2026, 3, 2), QTime(9, 0), kBerlin), 119.0);
    auto bloc = list();
    settleList(bloc);
    // Both runs use the same list, so the export starts from the error state the print left
    // behind.
    for (const bool csv : {false, true}) {
        SCOPED_TRACE(csv);
        bloc->add(invoices::PrintInvoices{.start = QDateTime(QDate(2026, 5, 1), QTime(0, 0), kBerlin),
                                          .end = QDateTime(QDate(2026, 5, 31), QTime(0, 0), kBerlin),
                                          .csv = csv});
        settleList(bloc);
        EXPECT_EQ(bloc->state().status, InvoiceStatus::error);
        EXPECT_EQ(bloc->state().message,
                  u"Fehler beim Erstellen der PDF (Keine Rechnungen in dem angeforderten Zeitraum)"_s);
    }
    // Checked after both runs: neither got as far as opening a file.
    EXPECT_TRUE(m_launcher->opened.isEmpty());
}

TEST_F(InvoiceListTest, TheCustomerBehindARowIsLoadedForItsDialog)
{
    AppwriteCustomerRepository customers(scope());
    Customer stored = customerWithMail();
    // The ready-made customer carries a fixed id. It is cleared so that the id used below is the
    // one that comes back from creating the customer.
    stored.id.clear();
    stored = await(customers.createCustomer(stored));
    auto bloc = list();
    bloc->add(invoices::InvoiceLoadCustomerDialog{.customerId = stored.id});
    settleList(bloc);
    EXPECT_EQ(bloc->state().status, InvoiceStatus::openCustomerDialog);
    ASSERT_TRUE(bloc->state().customerDialogData);
    EXPECT_EQ(bloc->state().customerDialogData->lastName, u"Mustermann"_s);

    // The failed load follows a successful one on purpose: the earlier customer must be gone from
    // the state, or a dialog could show the wrong person.
    bloc->add(invoices::InvoiceLoadCustomerDialog{.customerId = u"gibt-es-nicht"_s});
    settleList(bloc);
    EXPECT_EQ(bloc->state().status, InvoiceStatus::error);
    EXPECT_FALSE(bloc->state().customerDialogData);
    EXPECT_TRUE(bloc->state().message);
}

} // namespace
} // namespace corvalind
