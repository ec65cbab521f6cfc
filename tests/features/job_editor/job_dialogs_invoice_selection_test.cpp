// The invoices of a job: how each card stands and what it still owes, the invoice editor opened from a card,
// and a new invoice proposed from the job on the local server.

#include "job_dialogs_fixture.h"

#include "components/price_box.h"
#include "components/styles.h"
#include "features/job_editor/dialogs/invoice_selection/invoice_selection_dialog.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "widgets/notification_bar.h"

#include <QLabel>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

class InvoiceSelectionDialogTest : public JobDialogTest
{
protected:
    struct RouteCall
    {
        InvoiceRouteArguments arguments;
    };

    InvoiceSelectionInputs inputs(QList<Invoice> invoices)
    {
        InvoiceSelectionInputs in;
        in.invoices = std::move(invoices);
        in.customer = customer();
        in.figures = std::make_shared<AppwriteJobInvoiceFigures>(scope());
        // Ends without suspending, so this is read before the call returns. With a co_await in
        // front of it, the captured pointer would be valid just as long as the lambda object
        // itself lives.
        in.routeToInvoice = [this](QWidget *, InvoiceRouteArguments arguments) -> QCoro::Task<> {
            m_routed << arguments;
            co_return;
        };
        return in;
    }
    // The same id and name that storedJob() gives its customer, so dialog and job speak of one
    // person.
    static Customer customer()
    {
        Customer c;
        c.id = u"kunde-1"_s;
        c.lastName = u"Muster"_s;
        return c;
    }
    static Invoice invoice(const QString &number, double gross)
    {
        Invoice i;
        i.invoiceNumber = number;
        i.sumBrutto = gross;
        InvoicePosition position;
        position.name = u"Displaytausch"_s;
        // The second position is left without a name on purpose: each card must list it as
        // "Anonyme Position".
        i.positions = {position, InvoicePosition{}};
        return i;
    }
    // The name is the object name of a label inside the card, and the label has to exist, as its
    // text is read directly.
    static QString cardText(QWidget *card, const QString &name) { return card->findChild<QLabel *>(name)->text(); }

    QList<InvoiceRouteArguments> m_routed;
};

TEST_F(InvoiceSelectionDialogTest, CardsShowStandingAndOpenAmountAndOpenTheEditor)
{
    Invoice paid = invoice(u"RE-1"_s, 50);
    paid.open = false;
    paid.openSum = 0;
    Invoice claimed = invoice(u"RE-2"_s, 119);
    claimed.lexInvoiceId = u"lex-7"_s;
    // With openSum at 3 the card must still show 119 - 19 = 100, so the amount cannot have been
    // taken from openSum.
    claimed.claimed = 19;
    claimed.openSum = 3;
    Invoice cancelled = invoice(u"RE-3"_s, 80);
    // The first invoice shows that open being false reads as paid; here the cancellation date must
    // win over that. The -5 must not come through either: a cancelled invoice owes 0.
    cancelled.storno = QDateTime::currentDateTime();
    cancelled.open = false;
    cancelled.openSum = -5;
    auto *dialog = present(new InvoiceSelectionDialog(inputs({paid, claimed, cancelled})));

    struct Expected
    {
        QString number;
        QString standing;
        double open;
    };
    const QList<Expected> expected = {{u"Rechnung RE-1"_s, u"Bezahlt"_s, 0},
                                      {u"Rechnung RE-2"_s, u"Offen"_s, 100},
                                      {u"Rechnung RE-3"_s, u"Storniert"_s, 0}};
    // Stops the test on a wrong count, because the loop reads cards by index.
    ASSERT_EQ(dialog->cards().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QWidget *card = dialog->cards().at(i);
        EXPECT_EQ(cardText(card, u"invoiceNumber"_s), expected.at(i).number);
        // The standing is read from the tooltip of its label, not from a text.
        EXPECT_EQ(card->findChild<QLabel *>(u"standing"_s)->toolTip(), expected.at(i).standing);
        EXPECT_EQ(card->findChild<PriceBox *>(u"openSum"_s)->text(), priceText(expected.at(i).open));
        EXPECT_EQ(cardText(card, u"positions"_s), u"-  Displaytausch\n-  Anonyme Position"_s);
    }

    bool editorClosed = false;
    QObject::connect(dialog, &InvoiceSelectionDialog::editorClosed, [&] { editorClosed = true; });
    QTest::mouseClick(dialog->cards().at(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return editorClosed; }));
    ASSERT_EQ(m_routed.size(), 1);
    EXPECT_EQ(m_routed.first().invoice, claimed);
    EXPECT_EQ(m_routed.first().customer, customer());
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays beneath the editor";
}

TEST_F(InvoiceSelectionDialogTest, NewInvoiceIsProposedFromTheJob)
{
    AppwriteErrorRepository errors(scope());
    Error display;
    display.name = u"Display"_s;
    // The stored error replaces the local one because its id is needed twice below: as the key of
    // the price and in the job.
    display = await(errors.createError(display));
    AppwriteDeviceRepository devices(scope());
    Device phone;
    phone.group = u"Smartphone"_s;
    phone.manufacturer = u"Apple"_s;
    phone.modell = u"iPhone 13"_s;
    // Of the two prices, 189 is the one that must return as b2c in the proposed position.
    phone.errorPrices = QList<ErrorPrice>{{display.id, 189.0, 159.0, true}};
    phone = await(devices.createDevice(phone));
    Job job;
    job.deviceID = phone.id;
    job.error = {display};
    job.imei = u"356938035643809"_s;
    // storedJob() sets manufacturer, model, status and history itself but keeps the device id, the
    // error and the IMEI set here.
    const Job stored = storedJob(job);

    InvoiceSelectionInputs in = inputs({invoice(u"RE-1"_s, 50)});
    in.job = stored;
    in.device = phone;
    in.store.showIMEI = true;
    auto *dialog = present(new InvoiceSelectionDialog(in));
    // Awaited directly instead of clicking, so the routing is done when the next line counts it.
    await(dialog->createInvoice());
    ASSERT_EQ(m_routed.size(), 1);
    const InvoiceRouteArguments &arguments = m_routed.first();
    // No invoice goes along, though the dialog lists RE-1: a new one is proposed from the job and
    // its positions.
    EXPECT_FALSE(arguments.invoice.has_value());
    ASSERT_EQ(arguments.jobs.size(), 1);
    EXPECT_EQ(arguments.jobs.first().id, stored.id);
    EXPECT_EQ(arguments.customer, customer());
    ASSERT_TRUE(arguments.invoicePositions.has_value());
    ASSERT_EQ(arguments.invoicePositions->size(), 1);
    const InvoicePosition &position = arguments.invoicePositions->first();
    // The device makes the first line of the name and the error the second.
    EXPECT_EQ(position.name, phone.toString() + u"\nDisplay"_s);
    EXPECT_EQ(position.b2c, 189.0);
    EXPECT_TRUE(position.description->contains(u"IMEI / Seriennummer: 356938035643809"_s));
    EXPECT_FALSE(dialog->isBusy());
}

TEST_F(InvoiceSelectionDialogTest, FailuresAndAMissingEditorAreSaidInGerman)
{
    // A job without a device cannot be priced: the user is told, no editor opens.
    InvoiceSelectionInputs in = inputs({});
    // storedJob() fills in the texts for manufacturer and model but no device id, and that is what
    // the message is about.
    in.job = storedJob({});
    auto *dialog = present(new InvoiceSelectionDialog(in));
    await(dialog->createInvoice());
    EXPECT_TRUE(m_routed.isEmpty());
    ASSERT_EQ(m_host->findChildren<NotificationBar *>().size(), 1);
    EXPECT_EQ(m_host->findChildren<NotificationBar *>().first()->title(), u"Fehler"_s);
    EXPECT_EQ(m_host->findChildren<NotificationBar *>().first()->message(),
              u"Auftrag "_s + in.job.number + u" hat kein Gerät"_s);
    EXPECT_FALSE(dialog->isBusy());

    // Without the invoice editor in the application a card says so instead of opening anything.
    InvoiceSelectionInputs without = inputs({invoice(u"RE-9"_s, 10)});
    // An empty function: calling it would throw, so the dialog has to test for it before it
    // routes.
    without.routeToInvoice = {};
    auto *alone = present(new InvoiceSelectionDialog(without));
    QTest::mouseClick(alone->cards().first(), Qt::LeftButton);
    // Counts to 2 because the bar of the first failure is still in the host window.
    ASSERT_TRUE(waitUntil([&] { return m_host->findChildren<NotificationBar *>().size() == 2; }));
    EXPECT_EQ(m_host->findChildren<NotificationBar *>().last()->message(),
              u"Der Rechnungseditor ist in dieser Version noch nicht enthalten."_s);
}

} // namespace
} // namespace corvalind::testing
