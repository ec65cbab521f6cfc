// A stored invoice in the editor's state holder: loading with its payments, payments up to the open amount,
// one cancellation, printing through our own document and the accounting service's.

#include "invoice_state_fixture.h"

#include "corvalind/backend_ids.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"

#include <QFile>
#include <QFileInfo>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::InvoiceStateTest;
using testing::StatusTrail;
using Status = AddInvoiceStatus;

// Fixture for invoices that already exist in the backend. A test stores one with storedInvoice,
// opens it in a fresh state holder with opened, then adds events and settles before reading the
// state.
class AddInvoiceStoredTest : public InvoiceStateTest
{
protected:
    // Stores a one-position invoice directly through the repository, without the editor. The value
    // returned is what createInvoice hands back, not the local draft, so tests take its id and
    // number from there.
    Invoice storedInvoice(double gross)
    {
        Invoice invoice;
        invoice.date = QDateTime::currentDateTime();
        invoice.customer = customerWithMail();
        invoice.customerId = invoice.customer.id;
        // The net price is derived from the gross at 19 percent: 119.0 gross gives 100.0 net, and
        // 59.5 gives 50.0.
        invoice.positions = {position(10, u"Reparatur"_s, 1, gross / 1.19, gross)};
        // Both totals are calculated from the positions, so they have to follow the assignment
        // above.
        invoice.sumBrutto = invoice.calculatedSumBrutto();
        invoice.sumNetto = invoice.calculatedSumNetto();
        return await(AppwriteInvoiceRepository(scope()).createInvoice(invoice, false, false));
    }

    // Loads the taxes and then the invoice by its id. One settle after both events is enough, so
    // the caller gets a state holder whose loading has finished.
    std::shared_ptr<AddInvoiceBloc> opened(const QString &invoiceId, bool connected = false)
    {
        auto bloc = editor(false, connected);
        bloc->add(add_invoice::LoadTaxes{});
        bloc->add(add_invoice::LoadInvoiceById{.invoiceId = invoiceId});
        settle(bloc);
        return bloc;
    }

    // The invoice id stays empty here. The payment test later finds it filled in on the stored
    // record, so the caller need not supply it.
    static InvoicePayment payment(double sum, const QString &type = u"Bar"_s)
    {
        return InvoicePayment{.date = QDateTime::currentDateTime(), .sum = sum, .invoiceID = {}, .paymentType = type};
    }
};

TEST_F(AddInvoiceStoredTest, PaymentsArePartialThenClosingAndNeverMoreThanIsOpen)
{
    const Invoice invoice = storedInvoice(119.0);
    auto bloc = opened(invoice.id);
    // Its payments came with it, so nothing more is read.
    ASSERT_EQ(bloc->state().status, Status::initial);
    // Stops the test before the checks below dereference the optional invoice.
    ASSERT_TRUE(bloc->state().invoice);
    // An engaged optional holding an empty list is expected: the payments are known and there are
    // none. An empty optional would not compare equal.
    EXPECT_EQ(bloc->state().invoice->payments, std::optional(QList<InvoicePayment>{}));
    EXPECT_EQ(bloc->state().taxes.size(), 2);
    EXPECT_TRUE(bloc->state().canPay());
    EXPECT_DOUBLE_EQ(bloc->state().openAmount(), 119.0);

    // One payment, with what must be recorded for it and whether the invoice stays open
    // afterwards.
    struct Step
    {
        double amount;
        bool close;
        double stored; // what was recorded
        bool openAfter;
    };
    // The steps build on each other and cannot be reordered: 119 - 19 leaves 100, and the 500 is
    // then recorded as 100. Neither step sets close, so the invoice closes through the amount
    // alone.
    const Step steps[] = {
        {19.0, false, 19.0, true},
        // More than the 100 still open: capped, and paying it all closes the invoice.
        {500.0, false, 100.0, false},
    };
    QList<double> recorded;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.amount);
        bloc->add(add_invoice::AddInvoicePayment{.payment = payment(step.amount), .close = step.close});
        settle(bloc);
        EXPECT_EQ(bloc->state().status, Status::saved);
        // The expected list grows with the steps, so after the second one the state must hold 19
        // and 100 in that order.
        recorded.append(step.stored);
        QList<double> inState;
        for (const InvoicePayment &p : bloc->state().invoice->payments.value_or(QList<InvoicePayment>()))
            inState.append(p.sum);
        EXPECT_EQ(inState, recorded);
        EXPECT_EQ(bloc->state().invoice->open, step.openAfter);
        // The 100.0 is the remainder after the first step, so it has to change along with the
        // amounts in the table.
        EXPECT_NEAR(bloc->state().openAmount(), step.openAfter ? 100.0 : 0.0, 0.001);
    }
    EXPECT_FALSE(bloc->state().canPay());

    // Read back through a new repository, so these checks cover what was stored and not just what
    // the state holder keeps in memory.
    const Invoice reread = await(AppwriteInvoiceRepository(scope()).getInvoiceById(invoice.id));
    EXPECT_EQ(reread.open, false);
    const QList<InvoicePayment> stored = await(AppwriteInvoiceRepository(scope()).getInvoicePayments(invoice.id));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_DOUBLE_EQ(stored[0].sum + stored[1].sum, 119.0);
    EXPECT_EQ(stored[1].invoiceID, invoice.id);
    EXPECT_EQ(statistics().openInvoices, 0);
    EXPECT_NEAR(statistics().openSum, 0.0, 0.001);
}

TEST_F(AddInvoiceStoredTest, AnInvoiceIsCancelledOnce)
{
    const Invoice invoice = storedInvoice(59.5);
    auto bloc = opened(invoice.id);
    ASSERT_TRUE(bloc->state().canCancel());

    // Two cancellations are added before anything settles, and a third follows once the invoice is
    // already cancelled. Both the repeated request and the late one must leave a single
    // cancellation document.
    bloc->add(add_invoice::StornoInvoice{});
    bloc->add(add_invoice::StornoInvoice{});
    settle(bloc);
    bloc->add(add_invoice::StornoInvoice{});
    settle(bloc);

    EXPECT_EQ(bloc->state().status, Status::saved);
    ASSERT_TRUE(bloc->state().invoice);
    EXPECT_TRUE(bloc->state().invoice->storno);
    EXPECT_EQ(bloc->state().invoice->open, false);
    EXPECT_TRUE(bloc->state().isCancelled());
    EXPECT_FALSE(bloc->state().canCancel()) << "the screen offers no second cancellation";
    EXPECT_FALSE(bloc->state().canPay());
    EXPECT_EQ(countDocuments(backend_ids::collection::kCancellations), 1);
    EXPECT_EQ(statistics().openInvoices, 0);

    // Opened again, the invoice comes with its cancellation.
    auto again = opened(invoice.id);
    EXPECT_TRUE(again->state().isCancelled());
    EXPECT_FALSE(again->state().canCancel());
}

TEST_F(AddInvoiceStoredTest, PrintingOpensOurOwnDocumentOrTheServicesRendering)
{
    const Invoice own = storedInvoice(119.0);
    auto bloc = opened(own.id);
    bloc->add(add_invoice::GenerateInvoicePdf{.onLetterPaper = false, .useLexofficePdf = false});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, Status::loaded);
    ASSERT_EQ(m_launcher->opened.size(), 1);
    EXPECT_EQ(QFileInfo(m_launcher->opened.first()).fileName(), u"Rechnung_"_s + own.invoiceNumber + u".pdf"_s);

    // An invoice of the service, opened whole: its rendering is saved and opened, its page reached.
    auto connected = editor(false, true);
    Invoice atService = storedInvoice(59.5);
    {
        AppwriteInvoiceRepository invoices(scope(), m_accounting);
        Invoice draft = atService;
        // The draft is a copy of an invoice already stored, so its id is cleared before it is
        // created as a new one.
        draft.id.clear();
        draft.customer = serviceCustomer();
        atService = await(invoices.createInvoice(draft, false, false));
    }
    connected->add(add_invoice::LoadInvoiceById{.invoice = atService});
    settle(connected);
    ASSERT_TRUE(connected->state().isAccountingInvoice());
    EXPECT_EQ(connected->state().status, Status::loaded);
    connected->add(add_invoice::GenerateInvoicePdf{.onLetterPaper = false, .useLexofficePdf = true});
    settle(connected);
    // The launcher's list spans both state holders: the first entry is our own document from
    // above, the second is the service's.
    ASSERT_EQ(m_launcher->opened.size(), 2);
    QFile saved(m_launcher->opened.last());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), testing::AccountingStandIn::pdfBytes(*atService.lexInvoiceId));

    // Emptied so that the count below covers this event alone.
    m_opened.clear();
    connected->add(add_invoice::OpenInvoiceInLexoffice{});
    settle(connected);
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(m_opened.first().path().endsWith(*atService.lexInvoiceId));
}

// Each failing step names what failed; only the save leaves the wording to the screen.
TEST_F(AddInvoiceStoredTest, FailuresAreNamedPerStep)
{
    const Invoice invoice = storedInvoice(119.0);
    struct Case
    {
        const char *name;
        // Receives the state holder so that a case can load and settle first, before adding the
        // event meant to fail.
        std::function<void(const std::shared_ptr<AddInvoiceBloc> &)> act;
        // Only the start of the message is fixed; the loop also requires further text after it.
        QString messageStart;
    };
    const Case cases[] = {
        {"unknown invoice",
         [](const auto &bloc) { bloc->add(add_invoice::LoadInvoiceById{.invoiceId = u"gibt-es-nicht"_s}); },
         u"Fehler beim Laden der Rechnung "_s},
        {"unknown customer",
         [](const auto &bloc) { bloc->add(add_invoice::ReloadCustomer{.customerId = u"gibt-es-nicht"_s}); },
         u"Fehler beim Neuladen des Rechnungskunden "_s},
        {"payment refused",
         [&](const auto &bloc) {
             bloc->add(add_invoice::LoadInvoiceById{.invoice = invoice});
             settle(bloc);
             // Armed after loading has settled, directly before the payment whose write it should
             // hit.
             server().backend().databases().failNextWrite(backend_ids::collection::kPayments);
             bloc->add(add_invoice::AddInvoicePayment{.payment = payment(10.0), .close = false});
         },
         u"Fehler beim Speichern der Zahlung ("_s},
        {"cancellation refused",
         [&](const auto &bloc) {
             bloc->add(add_invoice::LoadInvoiceById{.invoice = invoice});
             settle(bloc);
             server().backend().databases().failNextWrite(backend_ids::collection::kCancellations);
             bloc->add(add_invoice::StornoInvoice{});
         },
         u"Fehler beim Stornieren der Rechnung ("_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state holder for each case keeps an earlier error or message from satisfying the
        // checks.
        auto bloc = editor();
        c.act(bloc);
        settle(bloc);
        EXPECT_EQ(bloc->state().status, Status::error);
        // Guards the dereferences below. A missing message ends the whole test, so the remaining
        // cases do not run.
        ASSERT_TRUE(bloc->state().message);
        EXPECT_TRUE(bloc->state().message->startsWith(c.messageStart)) << bloc->state().message->toStdString();
        EXPECT_GT(bloc->state().message->size(), c.messageStart.size()) << "the failure is named";
        EXPECT_TRUE(bloc->state().messageOverride);
        // The message outlives the failure; the override does not.
        bloc->add(add_invoice::ChangeData{.date = QDateTime::currentDateTime()});
        settle(bloc);
        EXPECT_TRUE(bloc->state().message);
        EXPECT_FALSE(bloc->state().messageOverride);
    }
}

} // namespace
} // namespace corvalind
