// Saving a new invoice from the editor's state holder against the local server, the accounting service's
// stand-in and the loopback SMTP server: numbering, booked pieces, statistics, the customer mail.

#include "invoice_state_fixture.h"

#include "corvalind/backend_ids.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"

#include <QFileInfo>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::InvoiceStateTest;
using testing::ReceivedMail;
using testing::StatusTrail;
using Status = AddInvoiceStatus;

const char *const kInvoices = backend_ids::collection::kInvoices;

// Two builders on top of the shared fixture: deliverDisplays puts stock behind a position,
// composing returns an editor that has finished loading. A test then adds its save events, lets
// the bloc settle and compares four places that have to agree: the bloc's state, the stored
// documents, the shop's number counter and the mails the SMTP server received.
class AddInvoiceSaveTest : public InvoiceStateTest
{
protected:
    // Two serial pieces of a display in stock.
    DeliveryResult deliverDisplays()
    {
        // One part with a count of 2 comes back as one entry in parts and two pieces of it. Tests
        // bill pieces[0], so the other piece stays in stock to show that a save books no more than
        // it was given.
        Part display;
        display.partNumber = u"D-1"_s;
        display.name = u"Display"_s;
        Delivery delivery;
        delivery.parts = {display};
        delivery.counts = {2};
        delivery.supplier = u"Teilehandel"_s;
        delivery.deliveryNoteNumber = u"LS-1"_s;
        return await(AppwritePartRepository(scope()).createDelivery(delivery));
    }

    // An editor opened with prepared positions for the customer.
    std::shared_ptr<AddInvoiceBloc> composing(const Customer &customer, QList<InvoicePosition> positions,
                                              bool connected = false)
    {
        auto bloc = editor(false, connected);
        // The tax rates are requested ahead of the positions, since a position prepared without a
        // rate is completed from the shop's list.
        bloc->add(add_invoice::LoadTaxes{});
        bloc->add(add_invoice::LoadInvoiceById{.customer = customer, .invoicePositions = positions});
        settle(bloc);
        return bloc;
    }
};

TEST_F(AddInvoiceSaveTest, ANewInvoiceIsNumberedBooksItsPiecesRaisesTheFiguresAndIsMailed)
{
    // The counter holds the last number given, not the next one: 4711 here makes the new invoice
    // 4712, and 4712 is what the store holds afterwards.
    writeStore({{"invoiceNumber", 4711}});
    const DeliveryResult delivered = deliverDisplays();
    InvoicePosition display = position(10, u"Display"_s, 1, 100.0, 119.0);
    // Ties the position to one concrete piece by its id; this link is what the save follows when
    // it marks the piece as used.
    display.partId = {delivered.pieces[0].id};
    display.product = delivered.parts[0];
    // Prepared without a rate: it gets the shop's first one.
    const InvoicePosition labour = position(20, u"Arbeitszeit"_s, 0.5, 40.0, 47.6, std::nullopt);

    // The billed job matters through its id, which has to come back in jobIds of the invoice read
    // from the backend.
    Job billed;
    billed.id = u"auftrag-1"_s;
    billed.number = u"2026-17"_s;
    auto bloc = editor();
    bloc->add(add_invoice::LoadTaxes{});
    // The positions are handed over with 20 before 10, so index 1 below means the labour once the
    // list stands in number order.
    bloc->add(add_invoice::LoadInvoiceById{
        .job = QList<Job>{billed}, .customer = customerWithMail(), .invoicePositions = QList{labour, display}});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, Status::loaded);
    ASSERT_EQ(bloc->state().positions.size(), 2);
    EXPECT_EQ(bloc->state().positions[1].tax, std::optional(19.0));
    EXPECT_EQ(bloc->state().customerText, customerWithMail().toString());
    bloc->add(add_invoice::ChangeTexts{.freeText = u"Vielen Dank"_s});
    settle(bloc);

    // Created after loading has settled, so the trail holds the steps of the save alone.
    StatusTrail trail(bloc);
    bloc->add(add_invoice::AddInvoice{.store = store(), .useLexofficePdf = false});
    settle(bloc);

    // The first loading and saved belong to storing the invoice, the second loading and send to
    // mailing it.
    EXPECT_EQ(trail.statuses, (QList{Status::loading, Status::saved, Status::loading, Status::send}));
    ASSERT_TRUE(bloc->state().invoice);
    const Invoice stored = *bloc->state().invoice;
    EXPECT_EQ(stored.invoiceNumber, u"4712"_s);
    EXPECT_EQ(readStore()["invoiceNumber"], 4712);
    EXPECT_EQ(stored.freeText, u"Vielen Dank"_s);
    // Count times gross price: 1 × 119.00 for the display plus 0.5 × 47.60 = 23.80 for the labour,
    // 142.80 in all.
    EXPECT_DOUBLE_EQ(stored.sumBrutto, 119.0 + 23.8);

    // Read back through a repository of its own, so the checks cover what was written and not
    // merely what the bloc still holds.
    const Invoice reread = await(AppwriteInvoiceRepository(scope()).getInvoiceById(stored.id));
    EXPECT_EQ(reread.customerId, u"kunde-7"_s);
    EXPECT_EQ(reread.jobIds, std::optional(QStringList{u"auftrag-1"_s}));
    EXPECT_DOUBLE_EQ(reread.tax, 19.0);
    EXPECT_EQ(reread.positions.size(), 2);

    AppwritePartRepository parts(scope());
    // Filtered to used pieces: of the two delivered exactly one may appear, and its targetId leads
    // back to the invoice that used it.
    const IndividualPartPage used = await(parts.listIndividualParts(delivered.parts[0].id, {.used = true}));
    ASSERT_EQ(used.total, 1);
    EXPECT_EQ(used.pieces.first().id, delivered.pieces[0].id);
    EXPECT_EQ(used.pieces.first().targetId, std::optional(stored.id));

    EXPECT_EQ(statistics().openInvoices, 1);
    // The statistics grow by the gross sum, the same 142.80 as on the invoice.
    EXPECT_DOUBLE_EQ(statistics().openSum, 142.8);

    const QList<ReceivedMail> sent = mails();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().rcptTos, QStringList{u"erika@example.org"_s});
    const QList<Json> attachments = sent.first().attachments();
    ASSERT_EQ(attachments.size(), 1);
    // The file name carries the number given during this save, so the document must be made after
    // numbering. The check below on the leading %PDF shows that the attachment really is a PDF.
    EXPECT_EQ(jsonString(attachments.first(), "fileName"), u"Rechnung_4712.pdf"_s);
    EXPECT_TRUE(ReceivedMail::partBytes(attachments.first()).startsWith("%PDF"));
    EXPECT_TRUE(m_launcher->opened.isEmpty()) << "mailing opens no viewer";
}

// One click, one invoice: a second save while the first runs, and any save after it, store nothing more.
TEST_F(AddInvoiceSaveTest, ASecondSaveGivesNoSecondInvoice)
{
    writeStore({{"invoiceNumber", 100}});
    // Without an address no mail step follows, which leaves storing and numbering as the subject
    // of this test.
    Customer noMail = customerWithMail();
    noMail.email.reset();
    auto bloc = composing(noMail, {position(10, u"Reparatur"_s, 1, 50.0, 59.5)});

    bloc->add(add_invoice::AddInvoice{.store = store()});
    bloc->add(add_invoice::AddInvoice{.store = store()});
    settle(bloc);
    // This save meets an editor that already holds its stored invoice, a different state from the
    // second event, which arrives before the first has settled.
    bloc->add(add_invoice::AddInvoice{.store = store()});
    settle(bloc);

    EXPECT_EQ(countDocuments(kInvoices), 1);
    // 101 and not 102 or 103: a save that is turned away must not use up a number, or the sequence
    // would have gaps.
    EXPECT_EQ(readStore()["invoiceNumber"], 101);
    EXPECT_EQ(statistics().openInvoices, 1);
    ASSERT_TRUE(bloc->state().invoice);
    EXPECT_EQ(bloc->state().invoice->invoiceNumber, u"101"_s);
}

// A save that ends without mail passes `saved` twice and never `send`.
TEST_F(AddInvoiceSaveTest, NoMailForACustomerWithoutAddressOrADraftAtTheService)
{
    struct Case
    {
        const char *name;
        bool connected;
        // No value means that the draft question was not answered. For an editor that is not
        // connected this does not hold up the save; at the service it does, as the next test
        // shows.
        std::optional<bool> draft;
        bool withAddress;
        std::optional<QString> status;
    };
    const Case cases[] = {
        {"customer without address", false, std::nullopt, false, std::nullopt},
        {"draft at the service", true, true, true, u"draft"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The draft case keeps a customer with an address, so the missing mail can be put down to
        // the draft alone.
        Customer customer = c.connected ? serviceCustomer() : customerWithMail();
        if (!c.withAddress)
            customer.email = u""_s;
        auto bloc = composing(customer, {position(10, u"Reparatur"_s, 1, 50.0, 59.5)}, c.connected);
        StatusTrail trail(bloc);
        bloc->add(add_invoice::AddInvoice{
            .store = store(), .draft = c.draft, .useLexofficePdf = c.connected, .vatFree = false});
        settle(bloc);
        EXPECT_EQ(trail.statuses, (QList{Status::loading, Status::saved, Status::loading, Status::saved}));
        ASSERT_TRUE(bloc->state().invoice);
        EXPECT_EQ(bloc->state().invoice->status, c.status);
    }
    // Checked after the loop because both passes share one mail server and one database: two
    // invoices stored, not a single mail.
    EXPECT_TRUE(mails().isEmpty());
    EXPECT_EQ(countDocuments(kInvoices), 2);
}

// At the service a final invoice cannot be taken back: a dismissed draft question saves nothing.
TEST_F(AddInvoiceSaveTest, ADismissedDraftQuestionSavesNothingAtTheService)
{
    auto bloc = composing(serviceCustomer(), {position(10, u"Reparatur"_s, 1, 50.0, 59.5)}, true);
    // Forgets the requests made while composing, so the check on the invoices path sees what the
    // save itself sends.
    service().clearReceived();
    bloc->add(add_invoice::AddInvoice{.store = store(), .draft = std::nullopt, .useLexofficePdf = true});
    settle(bloc);

    // Dismissing is a choice and not a failure: the editor returns to loaded, without an error,
    // and can be saved again.
    EXPECT_EQ(bloc->state().status, Status::loaded);
    EXPECT_FALSE(bloc->state().invoice);
    EXPECT_TRUE(service().receivedOn(u"/v1/invoices"_s).isEmpty());
    EXPECT_EQ(countDocuments(kInvoices), 0);

    // Answered as final, the same editor saves a final invoice that is mailed with the service's PDF.
    bloc->add(add_invoice::AddInvoice{.store = store(), .draft = false, .useLexofficePdf = true});
    settle(bloc);
    ASSERT_TRUE(bloc->state().invoice);
    EXPECT_EQ(bloc->state().status, Status::send);
    const QList<ReceivedMail> sent = mails();
    ASSERT_EQ(sent.size(), 1);
    const QList<Json> attachments = sent.first().attachments();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(ReceivedMail::partBytes(attachments.first()),
              testing::AccountingStandIn::pdfBytes(*bloc->state().invoice->lexInvoiceId));
}

// A shop whose data lack the tax number still saves and mails its invoices: refusing them would stop a new shop's
// whole day at the counter. The editor warns about the missing number instead.
TEST_F(AddInvoiceSaveTest, WithoutTheShopsTaxNumberTheInvoiceIsStillSavedAndMailed)
{
    writeStore({{"invoiceNumber", 300}});
    for (const QString &missing : {QString(), u"   "_s}) {
        SCOPED_TRACE(missing.toStdString());
        Store shop = store();
        shop.taxNumber = missing;
        // Built directly instead of through editor(), because the changed shop has to be known to
        // the bloc from its construction as well as in the save event.
        auto bloc = std::make_shared<AddInvoiceBloc>(false, services(false), shop);
        bloc->add(add_invoice::LoadTaxes{});
        bloc->add(add_invoice::LoadInvoiceById{
            .customer = customerWithMail(),
            .invoicePositions = QList<InvoicePosition>{position(10, u"Reparatur"_s, 1, 50.0, 59.5)}});
        settle(bloc);
        StatusTrail trail(bloc);
        bloc->add(add_invoice::AddInvoice{.store = shop, .draft = false});
        settle(bloc);
        EXPECT_EQ(trail.statuses, (QList{Status::loading, Status::saved, Status::loading, Status::send}));
        ASSERT_TRUE(bloc->state().invoice);
        // Each pass has its own bloc on the same backend, so the finished one is closed before the
        // next starts.
        bloc->close();
    }
    EXPECT_EQ(countDocuments(kInvoices), 2);
    // The counter runs on through both passes: 300 gives 301, then 302.
    EXPECT_EQ(readStore()["invoiceNumber"], 302);
    EXPECT_EQ(mails().size(), 2);
}

// A failed save keeps everything composed, stores no invoice, sends no mail and leaves the wording to the
// screen.
TEST_F(AddInvoiceSaveTest, AFailedSaveKeepsTheComposedInvoice)
{
    auto bloc = composing(customerWithMail(), {position(10, u"Reparatur"_s, 1, 50.0, 59.5)});
    bloc->add(add_invoice::ChangeTexts{.taxId = u"DE123"_s});
    settle(bloc);
    // Taken after the typed tax id has settled, so it is the state directly before the save.
    const AddInvoiceState before = bloc->stateSnapshot();
    // Arms one failure for the invoice collection. The first save uses it up, which is why the
    // second attempt below goes through without a reset.
    server().backend().databases().failNextWrite(kInvoices);
    bloc->add(add_invoice::AddInvoice{.store = store()});
    settle(bloc);

    EXPECT_EQ(bloc->state().status, Status::error);
    // An empty override leaves the screen to word the failure around the message. A refused mail,
    // in the next test, sets the override.
    EXPECT_FALSE(bloc->state().messageOverride);
    EXPECT_TRUE(bloc->state().message);
    EXPECT_FALSE(bloc->state().invoice);
    EXPECT_EQ(bloc->state().positions, before.positions);
    EXPECT_EQ(bloc->state().taxId, u"DE123"_s);
    EXPECT_TRUE(mails().isEmpty());

    // Trying again works once the backend takes the write.
    bloc->add(add_invoice::AddInvoice{.store = store()});
    settle(bloc);
    // A failed save must release the guard that stops a second one; otherwise this attempt would
    // be dropped like the repeated saves further up.
    EXPECT_EQ(bloc->state().status, Status::send);
    EXPECT_EQ(countDocuments(kInvoices), 1);
}

// The invoice is stored before the mail is tried: a refused mail is reported and the invoice stays.
TEST_F(AddInvoiceSaveTest, ARefusedMailIsReportedAndTheInvoiceStays)
{
    auto bloc = composing(customerWithMail(), {position(10, u"Reparatur"_s, 1, 50.0, 59.5)});
    Store shop = store();
    // Host and port are those of the running loopback server, so the mail fails because the server
    // refuses it and not for want of a connection.
    shop.customSMTP = CustomSMTP{u"update@corvalind.test"_s, u"falsches-passwort"_s, testing::SmtpTestServer::host(),
                                 mailPort(), true};
    StatusTrail trail(bloc);
    bloc->add(add_invoice::AddInvoice{.store = shop});
    settle(bloc);
    // The last status is error although the invoice exists. Whether an invoice is stored therefore
    // has to be read from state().invoice and not from the status.
    EXPECT_EQ(trail.statuses, (QList{Status::loading, Status::saved, Status::loading, Status::error}));
    ASSERT_TRUE(bloc->state().message);
    EXPECT_TRUE(bloc->state().message->startsWith(u"Fehler beim Versenden der Rechnung "_s));
    EXPECT_TRUE(bloc->state().messageOverride);
    ASSERT_TRUE(bloc->state().invoice);
    EXPECT_EQ(countDocuments(kInvoices), 1);
    EXPECT_TRUE(mails().isEmpty());
}

TEST_F(AddInvoiceSaveTest, ASaveWithoutCustomerIsRefused)
{
    auto bloc = composing(customerWithMail(), {position(10, u"Reparatur"_s, 1, 50.0, 59.5)});
    // Passing an explicitly empty customer takes the chosen one away. The save is added without
    // settling in between, so it also relies on events being handled in the order they were added.
    bloc->add(add_invoice::ChangeData{.customer = std::optional<Customer>()});
    bloc->add(add_invoice::AddInvoice{.store = store()});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, Status::error);
    EXPECT_EQ(bloc->state().message, u"Es muss ein Kunde ausgewählt werden"_s);
    EXPECT_EQ(countDocuments(kInvoices), 0);
}

} // namespace
} // namespace corvalind
