// The invoice editor page offscreen over its real state holder: the local server, the accounting service's
// stand-in and the loopback SMTP server behind it.
#include "invoice_state_fixture.h"

#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_data_cell.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/theme.h"
#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "core/utils/number_format.h"
#include "corvalind/backend_ids.h"
#include "features/invoices/dialogs/invoice_dialog_card.h"
#include "features/invoices/dialogs/payment/invoice_payment_dialog.h"
#include "features/invoices/dialogs/position/invoice_position_dialog.h"
#include "features/invoices/screens/editor/add_invoice_screen.h"
#include "features/invoices/screens/editor/center_badge.h"
#include "features/invoices/screens/editor/invoice_positions_view.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "server/server_app.h"

#include "server/services/documents_service.h"
#include "support/await_task.h"
#include "support/job_samples.h"
#include "support/wait_until.h"
#include "widgets/notification_bar.h"
#include "widgets/toggle_switch.h"
#include <QLabel>

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::waitUntil;

const char *const kInvoices = backend_ids::collection::kInvoices;

// Holds one bloc and one page at a time: open() creates both and overwrites the two pointers. A
// test that opens more than once has to close the bloc and delete the page itself before the next
// call; the last pair is left to TearDown. The tests act through the page's widgets and wait on
// the bloc's state, because saving, mailing and dialogs finish on later turns of the event loop.
class AddInvoiceScreenTest : public testing::InvoiceStateTest
{
protected:
    void SetUp() override
    {
        InvoiceStateTest::SetUp();
        // Sets the same light theme for each test, since the theme is application-wide and the
        // screenshot test switches it.
        applyTheme(lightScheme({}));
    }
    void TearDown() override
    {
        // A test that stops early can leave modal dialogs open. Deleting the active one makes the
        // next one below it active, so the loop works down the stack until none is left, before
        // the page they were opened from goes.
        while (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            delete dialog;
        // Closed while the page still exists, and null when a test ended before open().
        if (m_bloc)
            m_bloc->close();
        delete m_screen;
        m_screen = nullptr;
        m_bloc.reset();
        // Widgets released with deleteLater are still waiting for an event loop that no longer
        // runs here. Sending their delete events now destroys them while the fixture's servers are
        // still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        InvoiceStateTest::TearDown();
    }

    // The page as the editor route opens it: the state holder gets its two loading events.
    AddInvoiceScreen *open(add_invoice::LoadInvoiceById load, bool connected = false, bool mobileMode = false,
                           std::optional<Store> shop = {}, AddInvoiceScreenHooks hooks = {})
    {
        m_bloc = editor(false, connected);
        // Without a shop of its own a test gets the fixture's store.
        AddInvoiceScreenInputs inputs{
            .store = shop.value_or(store()), .connected = connected, .mobileMode = mobileMode};
        m_screen = new AddInvoiceScreen(m_bloc, inputs, std::move(hooks));
        m_screen->resize(mobileMode ? 700 : 1600, 1000);
        m_screen->show();
        // Focus, key input and isVisible() need a window that is really shown, so nothing is
        // loaded or clicked before it is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_screen));
        // The events are added once the page is connected and visible, so its content arrives
        // through state changes and not through its constructor.
        m_bloc->add(add_invoice::LoadTaxes{});
        m_bloc->add(std::move(load));
        settle(m_bloc);
        return m_screen;
    }

    static QList<InvoicePosition> fivePositions()
    {
        // The arguments are number, name, count, net and gross price, with an optional rate.
        // Gross: 150.00 + 2 × 49.98 + 3 × 9.99 + 1.5 × 59.50 = 369.18 at 19 %, and 5.00 at the 7 %
        // of the last position, together 374.18. Several expected texts below rest on these
        // numbers, so a change here has to be carried through to them.
        return {position(10, u"Displaytausch"_s, 1, 126.05, 150.0), position(20, u"Akku"_s, 2, 42.0, 49.98),
                position(30, u"Schutzglas"_s, 3, 8.4, 9.99), position(40, u"Arbeitszeit"_s, 1.5, 50.0, 59.5),
                position(50, u"Versand"_s, 1, 4.67, 5.0, 7.0)};
    }

    Customer storedCustomer()
    {
        AppwriteCustomerRepository customers(scope());
        Customer customer = customerWithMail();
        // The prepared customer has a ready id. It is cleared so that the repository creates a new
        // record, and the returned copy carries the id the tests compare with.
        customer.id.clear();
        return await(customers.createCustomer(customer));
    }

    // Polls, because a dialog may open on a later turn of the loop than the click that asked for
    // it. Returns null when the time is up or the active modal widget is no DialogWindow, so
    // callers check the result before they use it.
    static DialogWindow *topDialog(int timeoutMs = 5000)
    {
        DialogWindow *window = nullptr;
        waitUntil(
            [&window] {
                window = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
                return window != nullptr;
            },
            timeoutMs);
        return window;
    }

    // A new invoice of the five positions, saved: what payments and the cancellation act on.
    void openStored()
    {
        open({.customer = customerWithMail(), .invoicePositions = fivePositions()});
        m_screen->save();
        // Both conditions are needed: the invoice is stored before the mail is tried, so
        // isStored() already holds while the mail is still on its way. A failed ASSERT leaves this
        // helper only; the calling test goes on.
        ASSERT_TRUE(waitUntil([this] { return m_bloc->state().isStored() && m_bloc->isIdle(); }, 30000));
    }

    // The payment dialog opened from the page, with `amount` typed over the amount it offers; none when it did
    // not open.
    InvoicePaymentDialog *paymentTyped(const QString &amount)
    {
        m_screen->payButton()->click();
        DialogWindow *window = topDialog();
        if (!window)
            return nullptr;
        auto *payment = window->findChild<InvoicePaymentDialog *>();
        payment->amountField()->input()->setFocus();
        // Selecting the offered amount first makes the typed one replace it instead of being
        // appended.
        payment->amountField()->lineEdit()->selectAll();
        QTest::keyClicks(payment->amountField()->input(), amount);
        return payment;
    }

    QStringList notices() const
    {
        QStringList texts;
        // Searched from the window and not from the page, so bars that are placed outside the
        // page's own widget tree are found too. Title and message are joined with a colon, the
        // form the expected texts use.
        for (const NotificationBar *bar : m_screen->window()->findChildren<NotificationBar *>())
            texts << bar->title() + u": "_s + bar->message();
        return texts;
    }

    // Shared with the page, so it stays valid for state checks whatever the page does with its own
    // reference.
    std::shared_ptr<AddInvoiceBloc> m_bloc;
    AddInvoiceScreen *m_screen = nullptr;
};

TEST_F(AddInvoiceScreenTest, ACustomerIsChosenFromTheSuggestionsAndTypingDropsIt)
{
    const Customer customer = storedCustomer();
    open({.invoicePositions = fivePositions()});
    CustomTextField *field = m_screen->customerField();
    field->input()->setFocus();
    QTest::keyClicks(field->input(), u"Musterm"_s);
    // One match plus the two fixed entries: row 0 is the stored customer, row 1 creates a new one,
    // row 2 stands for no customer.
    ASSERT_TRUE(waitUntil([field] { return field->rowCount() == 3; }));
    EXPECT_EQ(field->rowText(1), u"Kunde erstellen"_s);
    EXPECT_EQ(field->rowText(2), u"Kein Kunde"_s);
    field->activateRow(0);
    settle(m_bloc);
    ASSERT_TRUE(m_bloc->state().customer.has_value());
    EXPECT_EQ(m_bloc->state().customer->id, customer.id);
    EXPECT_EQ(field->text(), customer.toString());
    EXPECT_TRUE(m_screen->editCustomerButton()->isVisible());

    // One deleted character is enough. If the customer stayed chosen, the invoice could go to
    // someone other than the person named in the field.
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    settle(m_bloc);
    EXPECT_FALSE(m_bloc->state().customer.has_value()) << "a changed text is no customer";
    EXPECT_FALSE(m_screen->editCustomerButton()->isVisible());
}

// The customer editor as the customers feature runs it: a new customer is stored (the repository leaves it in the
// cache for the caller), a given one is changed.
QCoro::Task<> customerEditor(std::shared_ptr<AppwriteCustomerRepository> customers, CustomerRouteArguments arguments)
{
    if (arguments.customer) {
        // The coroutine takes its parameters by value, so the repository and the arguments live in
        // its frame across each co_await. References to the caller's objects could be gone by the
        // time it resumes.
        Customer changed = *arguments.customer;
        changed.lastName = u"Musterfrau"_s;
        co_await customers->updateCustomer(changed);
        co_return;
    }
    // Nothing is returned to the page from here; it has to pick up the new customer through the
    // repository once the coroutine has finished.
    Customer created = Customer::empty();
    created.number = u"10077"_s;
    created.firstName = u"Max"_s;
    created.lastName = u"Neu"_s;
    created.category = u"Kunde"_s;
    created.code = u"B2B-7"_s;
    co_await customers->createCustomer(created);
}

TEST_F(AddInvoiceScreenTest, ACustomerMadeOrChangedInTheCustomerEditorComesBack)
{
    // One repository serves both calls of the hook, so what the first call stored is known to the
    // second.
    auto customers = std::make_shared<AppwriteCustomerRepository>(scope());
    QList<CustomerRouteArguments> calls;
    AddInvoiceScreenHooks hooks{.routeToCustomer = [customers, &calls](QWidget *, CustomerRouteArguments arguments) {
        // Recorded before the editor runs, so the test can check what the page asked for: first a
        // creation without a customer, then a change of the chosen one.
        calls << arguments;
        return customerEditor(customers, std::move(arguments));
    }};
    open({.invoicePositions = fivePositions()}, false, false, {}, std::move(hooks));
    CustomTextField *field = m_screen->customerField();
    field->input()->setFocus();
    QTest::keyClicks(field->input(), u"Neu"_s);
    // Nobody stored matches this text, so just the two fixed entries remain and the one for
    // creating moves up to row 0. In the test above a match stood before it.
    ASSERT_TRUE(waitUntil([field] { return field->rowCount() == 2; }));
    ASSERT_EQ(field->rowText(0), u"Kunde erstellen"_s);
    field->activateRow(0);
    ASSERT_TRUE(waitUntil([this] { return m_bloc->state().customer.has_value() && m_bloc->isIdle(); }));
    EXPECT_EQ(m_bloc->state().customer->lastName, u"Neu"_s);
    EXPECT_TRUE(m_bloc->state().b2b) << "a business customer makes a business invoice";
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].closeOnSave);
    EXPECT_FALSE(calls[0].customer.has_value());

    static_cast<ContainerIconButton *>(m_screen->editCustomerButton())->click();
    ASSERT_TRUE(
        waitUntil([this] { return m_bloc->state().customer->lastName == u"Musterfrau"_s && m_bloc->isIdle(); }));
    ASSERT_EQ(calls.size(), 2);
    // The same id shows that the change went to the customer created before and did not make
    // another one.
    EXPECT_EQ(calls[1].customer->id, m_bloc->state().customer->id);
}

TEST_F(AddInvoiceScreenTest, WithoutACustomerNothingIsSaved)
{
    open({.invoicePositions = fivePositions()});
    m_screen->saveButton()->click();
    settle(m_bloc);
    // The refusal is shown at the field that has to be filled, in the wording the bloc uses for
    // it.
    EXPECT_EQ(m_screen->customerField()->errorText(), u"Es muss ein Kunde ausgewählt werden"_s);
    EXPECT_EQ(countDocuments(kInvoices), 0);
    EXPECT_FALSE(m_bloc->state().isStored());
}

// A shop without its tax number is told so, with where the number is entered, and still saves the invoice; once
// the number is entered the warning goes. At the accounting service its own documents name the number.
TEST_F(AddInvoiceScreenTest, WithoutTheShopsTaxNumberTheEditorWarnsAndStillSaves)
{
    struct Case
    {
        const char *what;
        QString taxNumber;
        bool connected;
        // Expected when the number is missing or blank and the editor is not connected. With the
        // service connected the same missing number gives no warning.
        bool warned;
    };
    const Case cases[] = {
        {"no tax number", QString(), false, true},
        {"only blanks", u"  "_s, false, true},
        {"tax number entered", u"22/815/08154"_s, false, false},
        {"no tax number, connected", QString(), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store shop = store();
        shop.taxNumber = c.taxNumber;
        open({.customer = customerWithMail(), .invoicePositions = fivePositions()}, c.connected, false, shop);
        EXPECT_EQ(m_screen->taxNumberWarning()->isVisible(), c.warned);
        // The next pass calls open() again, which would overwrite both pointers, so this pair is
        // taken down here.
        m_bloc->close();
        delete m_screen;
        m_screen = nullptr;
    }

    Store shop = store();
    shop.taxNumber.clear();
    open({.customer = customerWithMail(), .invoicePositions = fivePositions()}, false, false, shop);
    const QString warning = m_screen->taxNumberWarning()->text();
    EXPECT_TRUE(warning.contains(u"Steuernummer Ihrer Werkstatt fehlt"_s)) << warning.toStdString();
    EXPECT_TRUE(warning.contains(u"Einstellungen → Shop-Daten"_s)) << warning.toStdString();
    m_screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return m_bloc->state().isStored() && m_bloc->isIdle(); }, 30000));
    // The warning informs and does not block: the click on save has to end in a stored invoice.
    EXPECT_EQ(countDocuments(kInvoices), 1);
    EXPECT_TRUE(m_screen->taxNumberWarning()->isVisible()) << "the stored invoice's print lacks it too";

    shop.taxNumber = u"22/815/08154"_s;
    // New shop data reach a page that is already open, and the warning follows them even though
    // the invoice is stored by now. The other inputs are left at their defaults.
    m_screen->setInputs({.store = shop});
    EXPECT_FALSE(m_screen->taxNumberWarning()->isVisible());
}

TEST_F(AddInvoiceScreenTest, ADoubleClickSavesOneInvoiceAndTheStoredInvoiceIsReadOnly)
{
    open({.customer = customerWithMail(), .invoicePositions = fivePositions()});
    // Kept from before the save, to show that storing the invoice does not change the sums the
    // user saw.
    const QString composedSums = m_screen->positionsView()->sumsText();
    EXPECT_EQ(m_screen->appBar()->title(), u"Rechnung anlegen"_s);
    m_screen->saveButton()->click();
    // Checked before the event loop runs again: the button has to be off by the end of the first
    // click, or a fast second click would still get through.
    EXPECT_FALSE(m_screen->saveButton()->isActive()) << "save is disabled at once";
    m_screen->saveButton()->click();
    // Calls the page's save directly, past the disabled button, so the guard against a second
    // invoice cannot rest on the button alone.
    m_screen->save();
    ASSERT_TRUE(waitUntil([this] { return m_bloc->state().isStored() && m_bloc->isIdle(); }, 30000));
    EXPECT_EQ(countDocuments(kInvoices), 1);
    EXPECT_EQ(mails().size(), 1);

    const Invoice stored = *m_bloc->state().invoice;
    EXPECT_EQ(m_screen->appBar()->title(), u"Rechnung "_s + stored.invoiceNumber + u" verwalten"_s);
    EXPECT_FALSE(m_screen->saveButton()->isVisible());
    EXPECT_FALSE(m_screen->customerField()->lineEdit()->isEnabled());
    EXPECT_FALSE(m_screen->taxIdField()->input()->isEnabled());
    EXPECT_FALSE(m_screen->b2bButton()->isEnabled());
    EXPECT_FALSE(m_screen->dateButton()->isEnabled());
    EXPECT_FALSE(m_screen->positionsView()->addButton()->isActive());
    EXPECT_EQ(m_screen->positionsView()->sumsText(), composedSums);
    EXPECT_TRUE(m_screen->mailAction()->isVisible());
    EXPECT_TRUE(m_screen->printAction()->isVisible());
    EXPECT_TRUE(m_screen->payButton()->isVisible());
    EXPECT_TRUE(m_screen->cancelButton()->isVisible());
    // Row 0 of paymentRows() is the heading. An invoice without payments therefore has one row,
    // and the first payment is row 1.
    EXPECT_EQ(m_screen->paymentRows(), QStringList{u"Datum | Zahlungsmittel | Betrag"_s});
    EXPECT_TRUE(notices().contains(u"Versendet: die Rechnung wurde erfolgreich versendet"_s))
        << notices().join(u"; "_s).toStdString();

    // The position icons of a stored invoice do nothing.
    const QList<InvoicePosition> before = m_bloc->state().positions;
    // findChild returns one matching button, which is enough here since it still exists on a
    // stored invoice; the click must leave the positions as they are.
    m_screen->positionsView()->findChild<QToolButton *>(u"removePosition"_s)->click();
    settle(m_bloc);
    EXPECT_EQ(m_bloc->state().positions, before);
}

TEST_F(AddInvoiceScreenTest, AFailedSaveIsReportedAndKeepsWhatWasTyped)
{
    open({.customer = customerWithMail(), .invoicePositions = fivePositions()});
    m_screen->taxIdField()->input()->setFocus();
    QTest::keyClicks(m_screen->taxIdField()->input(), u"DE123456789"_s);
    // Lets the typed text reach the bloc before the save, so the later check covers text that has
    // been through the state and back.
    settle(m_bloc);
    server().backend().databases().failNextWrite(kInvoices);
    m_screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return m_bloc->state().status == AddInvoiceStatus::error && m_bloc->isIdle(); }));

    QStringList failures;
    for (const QString &notice : notices()) {
        // Matched by its beginning, because the text in the brackets comes from the backend's
        // failure. The matches are counted so that the same failure reported twice would be
        // noticed.
        if (notice.startsWith(u"Fehler: beim Speichern der Rechnung ist ein Fehler aufgetreten ("_s))
            failures << notice;
    }
    EXPECT_EQ(failures.size(), 1) << notices().join(u"; "_s).toStdString();
    EXPECT_FALSE(m_bloc->state().isStored());
    EXPECT_TRUE(m_screen->saveButton()->isVisible());
    EXPECT_TRUE(m_screen->saveButton()->isActive()) << "the user can try again";
    EXPECT_EQ(m_screen->taxIdField()->text(), u"DE123456789"_s);
    EXPECT_EQ(m_bloc->state().positions.size(), 5);
    EXPECT_EQ(countDocuments(kInvoices), 0);
}

// Figures an older version stored another way are not shown beside tax lines they do not add up with: net, taxes
// and total all come from the positions (gross 369,18 € at 19 % and 5,00 € at 7 %).
TEST_F(AddInvoiceScreenTest, AStoredInvoiceShowsSumsThatAddUpWithItsTaxLines)
{
    Invoice invoice;
    invoice.id = u"r-1"_s;
    invoice.invoiceNumber = u"77"_s;
    invoice.customer = customerWithMail();
    invoice.positions = fivePositions();
    // Stored sums that cannot belong to these positions: if the page used them, 1,00 € and 2,00 €
    // would show up in the text compared below.
    invoice.sumNetto = 1.0;
    invoice.sumBrutto = 2.0;
    invoice.payments = QList<InvoicePayment>{};
    open({.invoice = invoice});
    // The tax is taken out of the gross amount of each rate: 369.18 × 19 / 119 = 58.94 and 5.00 ×
    // 7 / 107 = 0.33. The net amount is the rest, 374.18 − 58.94 − 0.33 = 314.91, so the four
    // lines add up to the cent.
    EXPECT_EQ(m_screen->positionsView()->sumsText(),
              u"Nettobetrag:   314,91 €\nUmsatzsteuer (19,00 % aus 369,18 €):   58,94 €\n"
              u"Umsatzsteuer (7,00 % aus 5,00 €):   0,33 €\nSumme:   374,18 €"_s);
    // The cells are number, part number, name, count, rate, gross price and line total, here 2 ×
    // 49.98 = 99.96.
    EXPECT_EQ(m_screen->positionsView()->rowTexts(1),
              (QStringList{u"20"_s, QString(), u"Akku"_s, u"2,00"_s, u"19,00"_s, u"49,98"_s, u"99,96"_s}));
}

// Stored dates come back in UTC; the page shows the shop's day of each: half past midnight in Berlin is the new day.
TEST_F(AddInvoiceScreenTest, AStoredInvoiceShowsTheShopsDayOfItsDates)
{
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    // Fixes both the time and the zone while the test runs, so the expected days do not depend on
    // the machine's settings.
    const ScopedClock clock(QDateTime(QDate(2026, 6, 15), QTime(12, 0), berlin), berlin);
    const auto utc = [](const char *text) { return *parseIsoDate(QString::fromLatin1(text)); };
    Invoice invoice;
    invoice.id = u"r-2"_s;
    invoice.invoiceNumber = u"78"_s;
    invoice.customer = customerWithMail();
    invoice.positions = fivePositions();
    // Berlin is one hour ahead of UTC in winter: 23:30 on 31 January is 00:30 on 1 February. The
    // payment below moves from 28 February to 1 March in the same way.
    invoice.date = utc("2026-01-31T23:30:00.000Z");
    // Summer time has begun by then, so two hours are added: 22:30 on 31 March becomes 00:30 on 1
    // April. With the winter offset it would still be 31 March, so a fixed offset would fail here.
    invoice.storno = utc("2026-03-31T22:30:00.000Z");
    invoice.payments = QList<InvoicePayment>{
        {.date = utc("2026-02-28T23:30:00.000Z"), .sum = 10.0, .invoiceID = u"r-2"_s, .paymentType = u"Bar"_s}};
    open({.invoice = invoice});
    EXPECT_EQ(m_screen->dateText(), u"01.02.2026"_s);
    EXPECT_EQ(m_screen->deliveryDateText(), u"01.02.2026"_s) << "no delivery date shows the invoice date";
    ASSERT_EQ(m_screen->paymentRows().size(), 2);
    EXPECT_TRUE(m_screen->paymentRows()[1].startsWith(u"01.03.2026 |"_s)) << m_screen->paymentRows()[1].toStdString();
    EXPECT_EQ(m_screen->badge()->text(), u"Storniert\n01.04.2026"_s);
}

// The page shows exactly the actions its table offers, for new and stored invoices, connected or not, drafts and
// the narrow layout.
TEST_F(AddInvoiceScreenTest, ThePageShowsTheActionsOfTheVisibilityTable)
{
    // The accounting, draft and cancelled flags are applied to a stored invoice only; in the rows
    // for new invoices they have no effect.
    struct Case
    {
        const char *what;
        bool stored;
        bool accounting;
        bool draft;
        bool cancelled;
        bool connected;
        bool narrow;
    };
    const Case cases[] = {
        {"new", false, false, false, false, false, false},
        {"new, connected", false, false, false, false, true, false},
        {"own invoice", true, false, false, false, false, false},
        {"own invoice, narrow", true, false, false, false, false, true},
        {"cancelled own invoice", true, false, false, true, false, false},
        {"accounting invoice, connected", true, true, false, false, true, false},
        {"accounting draft, connected, narrow", true, true, true, false, true, true},
    };
    Store shop = store();
    // Has to stay in step with hasLetterPaper below: the page derives it from the shop, while the
    // expectation is given it directly.
    shop.pdfLetter = u"briefpapier"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        add_invoice::LoadInvoiceById load{.customer = customerWithMail(), .invoicePositions = fivePositions()};
        if (c.stored) {
            Invoice invoice;
            invoice.id = u"r-5"_s;
            invoice.invoiceNumber = u"5"_s;
            invoice.customer = customerWithMail();
            invoice.positions = fivePositions();
            invoice.payments = QList<InvoicePayment>{};
            // A cancelled invoice is no longer open, so this flag and the cancellation date are
            // set together.
            invoice.open = !c.cancelled;
            if (c.cancelled)
                invoice.storno = QDateTime(QDate(2026, 12, 2), QTime(11, 0));
            if (c.accounting)
                invoice.lexInvoiceId = u"lex-5"_s;
            if (c.draft)
                invoice.status = u"draft"_s;
            // Replaces the whole event, so the customer and the positions now come from the
            // invoice and not from the prepared values above.
            load = {.invoice = invoice};
        }
        open(load, c.connected, c.narrow, shop);
        // Computed from the state after loading, with the same three inputs the page was opened
        // with. The checks below then hold each widget against its own entry, so an action that is
        // in the table but not wired to its widget is found.
        const InvoiceEditorActions expected = invoiceEditorActions(
            m_bloc->state(), {.connected = c.connected, .mobileMode = c.narrow, .hasLetterPaper = true});
        EXPECT_EQ(m_screen->actions(), expected);
        EXPECT_EQ(m_screen->saveButton()->isVisible(), expected.save);
        EXPECT_EQ(m_screen->mailAction()->isVisible(), expected.mail);
        EXPECT_EQ(m_screen->printAction()->isVisible(), expected.print);
        EXPECT_EQ(m_screen->letterPaperAction()->isVisible(), expected.printOnLetterPaper);
        EXPECT_EQ(m_screen->openInAccountingButton()->isVisible(), expected.openInAccounting);
        EXPECT_EQ(m_screen->payButton()->isVisible(), expected.pay);
        EXPECT_EQ(m_screen->cancelButton()->isVisible(), expected.cancel);
        EXPECT_EQ(m_screen->paymentsBlock()->isVisible(), expected.payments);
        EXPECT_EQ(m_screen->headerField()->isVisible(), expected.header);
        EXPECT_EQ(m_screen->badge()->isVisible(), expected.badge);
        EXPECT_EQ(m_screen->customerField()->lineEdit()->isEnabled(), expected.editable);
        m_bloc->close();
        delete m_screen;
        m_screen = nullptr;
    }
}

TEST_F(AddInvoiceScreenTest, DismissingTheDraftQuestionSavesNothingAndADraftIsNotPrinted)
{
    const Customer customer = serviceCustomer();
    open({.customer = customer, .invoicePositions = fivePositions()}, true);
    EXPECT_TRUE(m_screen->headerField()->isVisible()) << "connected: the introduction is offered";
    m_screen->saveButton()->click();
    DialogWindow *question = topDialog();
    ASSERT_NE(question, nullptr);
    // The window's close button is neither of the two answers and has to count as no answer, not
    // as a final invoice.
    QTest::mouseClick(question->findChild<QToolButton *>(u"closeButton"_s), Qt::LeftButton);
    settle(m_bloc);
    EXPECT_EQ(countDocuments(kInvoices), 0) << "no answer, no invoice";
    EXPECT_FALSE(m_bloc->state().isStored());

    // The dismissed question leaves the page usable: the same button asks again.
    m_screen->saveButton()->click();
    question = topDialog();
    ASSERT_NE(question, nullptr);
    // The first answer is the draft, as isDraft() confirms after the save.
    question->findChild<ContainerIconButton *>(u"firstAnswer"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return m_bloc->state().isStored() && m_bloc->isIdle(); }, 30000));
    EXPECT_EQ(countDocuments(kInvoices), 1);
    EXPECT_TRUE(m_bloc->state().isDraft());
    EXPECT_TRUE(m_screen->actions().printsGreyed);
    EXPECT_TRUE(m_screen->openInAccountingButton()->isVisible());
    EXPECT_FALSE(m_screen->payButton()->isVisible());
    EXPECT_FALSE(m_screen->paymentsBlock()->isVisible());

    // Printing a draft is greyed but still takes the click, so that the user is told why nothing
    // is printed. No viewer may open.
    m_screen->printAction()->click();
    settle(m_bloc);
    EXPECT_TRUE(notices().contains(u"Fehler: finalisieren Sie die Rechnung zuerst in Lexware Office"_s));
    EXPECT_TRUE(m_launcher->opened.isEmpty());
}

TEST_F(AddInvoiceScreenTest, APaymentIsListedAndACancelledInvoiceIsNeitherPaidNorCancelledAgain)
{
    openStored();
    // 40,00 € is less than the invoice's 374.18 €, so the invoice stays open and can still be
    // paid.
    InvoicePaymentDialog *payment = paymentTyped(u"40"_s);
    ASSERT_NE(payment, nullptr);
    payment->findChild<ContainerIconButton *>(u"saveButton"_s)->click();
    // Two rows are the heading and the one payment.
    ASSERT_TRUE(waitUntil([this] { return m_screen->paymentRows().size() == 2 && m_bloc->isIdle(); }));
    EXPECT_EQ(m_screen->paymentRows()[1], formatDate(Clock::today()) + u" | Bar | 40,00 €"_s);
    EXPECT_TRUE(m_screen->payButton()->isVisible()) << "still open";

    m_screen->cancelButton()->click();
    DialogWindow *window = topDialog();
    ASSERT_NE(window, nullptr);
    // The first answer confirms the cancellation; the second, used in the next test, leaves the
    // invoice as it is.
    window->findChild<ContainerIconButton *>(u"firstAnswer"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return m_bloc->state().isCancelled() && m_bloc->isIdle(); }, 30000));
    EXPECT_TRUE(m_screen->badge()->isVisible());
    EXPECT_EQ(m_screen->badge()->text(), u"Storniert\n"_s + formatDate(*m_bloc->state().invoice->storno));
    EXPECT_FALSE(m_screen->cancelButton()->isVisible());
    EXPECT_FALSE(m_screen->payButton()->isVisible());
    // A cancellation is stored as a document in a collection of its own, so the count here shows
    // that exactly one was made.
    EXPECT_EQ(countDocuments(backend_ids::collection::kCancellations), 1);
}

// A cancellation takes back the claim, never the money: the question names what was received, so the clerk
// settles whether it is paid back or kept.
TEST_F(AddInvoiceScreenTest, TheCancellationQuestionNamesThePaymentsReceived)
{
    openStored();
    // Opens the question, keeps its text and answers with the second button, so the same invoice
    // can be asked about again. The checks are EXPECT and not ASSERT because the lambda returns a
    // value, which is also why a missing window is handled by hand.
    const auto explanationAsked = [this] {
        m_screen->cancelButton()->click();
        DialogWindow *window = topDialog();
        EXPECT_NE(window, nullptr);
        const QString text = window ? window->findChild<InvoiceDialogCard *>()->explanation() : QString();
        if (window)
            window->findChild<ContainerIconButton *>(u"secondAnswer"_s)->click();
        // The next click on the page has to wait until the modal dialog is gone, as it would
        // otherwise meet the old question.
        EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        return text;
    };
    EXPECT_EQ(explanationAsked(), u"Diese Aktion kann nicht mehr rückgängig gemacht werden!"_s)
        << "nothing received, nothing to settle";

    // The rows build on each other and their order matters: the second payment is added to the
    // first, 100.00 + 20.50 = 120.50, and the text names both.
    const struct
    {
        const char *amount;
        QString expected;
    } payments[] = {
        {"100",
         u"Zu dieser Rechnung sind bereits Zahlungen über 100,00 € eingegangen (Bar 100,00 €).\n"
         u"Klären Sie, ob das Geld zurückgezahlt oder einbehalten wird.\n"
         u"Diese Aktion kann nicht mehr rückgängig gemacht werden!"_s},
        {"20,5",
         u"Zu dieser Rechnung sind bereits Zahlungen über 120,50 € eingegangen (Bar 100,00 €, Bar 20,50 €).\n"
         u"Klären Sie, ob das Geld zurückgezahlt oder einbehalten wird.\n"
         u"Diese Aktion kann nicht mehr rückgängig gemacht werden!"_s},
    };
    // Starts at 1 for the heading row and grows with each payment saved.
    int rows = 1;
    for (const auto &paid : payments) {
        SCOPED_TRACE(paid.amount);
        InvoicePaymentDialog *payment = paymentTyped(QString::fromLatin1(paid.amount));
        ASSERT_NE(payment, nullptr);
        payment->findChild<ContainerIconButton *>(u"saveButton"_s)->click();
        ++rows;
        ASSERT_TRUE(waitUntil([&] { return m_screen->paymentRows().size() == rows && m_bloc->isIdle(); }));
        EXPECT_EQ(explanationAsked(), paid.expected);
    }
    EXPECT_FALSE(m_bloc->state().isCancelled()) << "asked, never cancelled";
}

// What is left after a payment is the remainder: "Restbetrag", never the invoice's final sum.
TEST_F(AddInvoiceScreenTest, ThePaymentDialogCallsWhatIsLeftTheRemainder)
{
    openStored();
    InvoicePaymentDialog *payment = paymentTyped(u"100"_s);
    ASSERT_NE(payment, nullptr);
    QWidget *remaining = payment->findChild<QWidget *>(u"remaining"_s);
    ASSERT_NE(remaining, nullptr);
    QStringList titles;
    // Only the labels inside this block are collected, so a final sum named elsewhere in the
    // dialog does not disturb the check.
    for (const QLabel *label : remaining->findChildren<QLabel *>())
        titles << label->text();
    EXPECT_TRUE(titles.contains(u"Restbetrag"_s)) << titles.join(u" | "_s).toStdString();
    EXPECT_FALSE(titles.contains(u"Endbetrag"_s));
    // The payment is typed but not saved, so openAmount() is still the full 374.18 and the
    // expected rest is 274.18.
    EXPECT_EQ(payment->remainingText(), formatEuro(m_bloc->state().openAmount() - 100));
    // Closed without saving, so that no modal dialog is left standing over the page.
    payment->window()->close();
}

// A position's long name and description wrap inside their cell: the row grows with the text, nothing is cut off
// or drawn over the next row.
TEST_F(AddInvoiceScreenTest, APositionsRowGrowsWithItsText)
{
    InvoicePosition wordy = position(10,
                                     u"Displayeinheit komplett mit Rahmen, Lautsprecher und Frontkamera, "
                                     u"Originalqualität vom Hersteller"_s,
                                     1, 126.05, 150.0);
    wordy.description = u"Austausch der kompletten Displayeinheit einschließlich Rahmen und Dichtung; Prüfung von "
                        u"Touch, Helligkeit, Näherungssensor und Frontkamera nach dem Einbau, Reinigung des Gehäuses"_s;
    wordy.partNumber = u"DSP-N7P-OLED-RAHMEN-2024"_s;
    // The short second position supplies the row below, without which an overlap could not be
    // seen.
    open({.customer = customerWithMail(), .invoicePositions = QList<InvoicePosition>{wordy, fivePositions().at(1)}});
    // What a reader of the rows would notice: a text cut off, reaching out of its cell, or a row over the next.
    const auto faults = [this] {
        QStringList found;
        const QList<QWidget *> rows = m_screen->positionsView()->findChildren<QWidget *>(u"positionRow"_s);
        // Checked first, because the code below reads rows[0] and rows[1]. A wrong count is
        // returned as a fault of its own, so the wait goes on and the failure message names it.
        if (rows.size() != 2)
            return QStringList{u"rows: "_s + QString::number(rows.size())};
        for (const CustomDataCell *cell : rows[0]->findChildren<CustomDataCell *>(Qt::FindDirectChildrenOnly)) {
            for (const QLabel *label : cell->findChildren<QLabel *>()) {
                const QString start = label->text().left(20);
                // heightForWidth gives the height the wrapped text needs at the label's present
                // width; a label lower than that hides its last lines.
                if (label->height() < label->heightForWidth(label->width()))
                    found << start + u": cut off"_s;
                // The label may sit deeper inside the cell, so its corner is translated into the
                // cell's coordinates before the two rectangles are compared.
                if (!cell->rect().contains(QRect(label->mapTo(cell, QPoint(0, 0)), label->size())))
                    found << start + u": out of its cell"_s;
            }
        }
        // QRect::bottom() is the last pixel row inside the rectangle. A row that follows directly
        // starts one below it and passes; equal values already share a pixel row.
        if (rows[0]->geometry().bottom() >= rows[1]->geometry().top())
            found << u"the rows overlap"_s;
        return found;
    };
    // The narrower page wraps the text into more lines, so the row has to grow again after a
    // resize. The layout follows on a later turn of the loop, hence the wait.
    for (const int width : {1600, 1100}) {
        SCOPED_TRACE(width);
        m_screen->resize(width, 1000);
        EXPECT_TRUE(waitUntil([&] { return faults().isEmpty(); })) << faults().join(u" | "_s).toStdString();
    }
}

TEST_F(AddInvoiceScreenTest, CancellingTheInvoiceDatePickerKeepsTheDateAndTheDeliveryDatePickerClearsIt)
{
    open({.invoicePositions = fivePositions()});
    const QString today = formatDate(Clock::today());
    EXPECT_FALSE(m_screen->deliveryDateButton()->isEnabled()) << "switch off";
    EXPECT_EQ(m_screen->deliveryDateText(), today) << "no delivery date shows the invoice date";

    // Picks a day and confirms when a date is given, and cancels the picker when there is none. An
    // ASSERT that fails in here ends the lambda, not the test.
    const auto pick = [this](QToolButton *button, std::optional<QDate> date) {
        button->click();
        DialogWindow *window = topDialog();
        ASSERT_NE(window, nullptr);
        if (date) {
            window->findChild<QCalendarWidget *>()->setSelectedDate(*date);
            window->findChild<ContainerIconButton *>(u"confirmButton"_s)->click();
        } else {
            window->findChild<ContainerIconButton *>(u"cancelButton"_s)->click();
        }
        // The page goes on once the picker has closed, on a later turn of the loop.
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        // The condition is never true: this just runs the loop for 50 ms, so the page can add its
        // event. Without it settle() could find the bloc idle before the change has arrived.
        waitUntil([] { return false; }, 50);
        settle(m_bloc);
    };
    pick(m_screen->dateButton(), QDate(2026, 1, 15));
    EXPECT_EQ(m_screen->dateText(), u"15.01.2026"_s);
    // Cancelling keeps the invoice date, since an invoice always needs one. For the delivery date,
    // further down, the same button removes the date.
    pick(m_screen->dateButton(), std::nullopt);
    EXPECT_EQ(m_screen->dateText(), u"15.01.2026"_s);

    // The date button stays off until this switch is on, so the switch comes first.
    m_screen->deliverySwitch()->click();
    settle(m_bloc);
    ASSERT_TRUE(m_screen->deliveryDateButton()->isEnabled());
    pick(m_screen->deliveryDateButton(), QDate(2026, 1, 10));
    EXPECT_EQ(m_screen->deliveryDateText(), u"10.01.2026"_s);
    ASSERT_TRUE(m_bloc->state().deliveryDate.has_value());
    pick(m_screen->deliveryDateButton(), std::nullopt);
    EXPECT_FALSE(m_bloc->state().deliveryDate.has_value());
    // With the delivery date gone its field falls back to the invoice date as it is now, the
    // picked 15 January and not today.
    EXPECT_EQ(m_screen->deliveryDateText(), u"15.01.2026"_s);
}

TEST_F(AddInvoiceScreenTest, PositionsAreRemovedAndListedAsCardsInTheNarrowLayout)
{
    open({.invoicePositions = fivePositions()}, false, true);
    // In the narrow layout a row is a single card, so its whole content is in the first text.
    // value(0) gives an empty string instead of failing when there is no row.
    EXPECT_EQ(m_screen->positionsView()->rowTexts(4).value(0),
              u"Pos:  50\nNummer:  \nProdukt:  Versand\nAnzahl:  1,00\nSteuersatz:  7,00 %\nEinzelpreis:  5,00 €\n"
              u"Gesamtpreis:  5,00 €"_s);
    // Index 1 is the second position, the one numbered 20.
    m_screen->positionsView()->findChildren<QToolButton *>(u"removePosition"_s)[1]->click();
    settle(m_bloc);
    ASSERT_EQ(m_bloc->state().positions.size(), 4);
    EXPECT_EQ(m_bloc->state().positions[1].name, u"Schutzglas"_s);
    // The card that moved up keeps its number 30: removing a position leaves a gap and does not
    // renumber the rest.
    EXPECT_EQ(m_screen->positionsView()->rowTexts(1).value(0).section(u'\n', 0, 0), u"Pos:  30"_s);
}

TEST_F(AddInvoiceScreenTest, PositionsAreEditedAndAddedThroughThePositionDialog)
{
    open({.invoicePositions = fivePositions()});
    const auto dialogContent = [] {
        // Unwraps the window, its frame and the position dialog, and returns null as soon as one
        // of them is missing or of another type. That makes it usable as a polling condition while
        // the dialog is still opening.
        auto *window = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
        auto *frame = window ? qobject_cast<CustomDialog *>(window->content()) : nullptr;
        return frame ? qobject_cast<InvoicePositionDialog *>(frame->child()) : nullptr;
    };
    const auto typeInto = [](CustomTextField *field, const QString &text) {
        field->input()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->input(), text);
    };

    m_screen->positionsView()->findChildren<QToolButton *>(u"editPosition"_s)[1]->click();
    InvoicePositionDialog *dialog = nullptr;
    // The assignment inside the condition keeps the dialog that was found for the lines below.
    ASSERT_TRUE(waitUntil([&] { return (dialog = dialogContent()) != nullptr; }));
    EXPECT_EQ(dialog->nameField()->text(), u"Akku"_s);
    typeInto(dialog->countField(), u"3"_s);
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().positions[1].count == 3.0 && m_bloc->isIdle(); }));
    // Editing keeps the position's number; the line total becomes 3 × 49.98 = 149.94.
    EXPECT_EQ(m_bloc->state().positions[1].number, 20);
    EXPECT_EQ(m_screen->positionsView()->rowTexts(1).value(6), u"149,94"_s);

    m_screen->positionsView()->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return (dialog = dialogContent()) != nullptr; }));
    typeInto(dialog->nameField(), u"Reinigung"_s);
    typeInto(dialog->priceField(invoice_position::PriceField::b2cGross), u"11,90"_s);
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().positions.size() == 6 && m_bloc->isIdle(); }));
    // A new position continues in steps of ten after the last one: 50 is followed by 60.
    EXPECT_EQ(m_bloc->state().positions.last().number, 60);
    EXPECT_EQ(m_bloc->state().positions.last().name, u"Reinigung"_s);
}

// Pictures of the editor with five positions for the record, light and dark, wide and narrow, when a folder
// is named.
TEST_F(AddInvoiceScreenTest, Screenshots)
{
    // When the variable is not set the pages are still built, rendered and checked for their
    // width; nothing is written.
    const QString folder = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
    Store shop = store();
    shop.pdfLetter = u"briefpapier"_s;
    for (const bool dark : {false, true}) {
        for (const int width : {1600, 700}) {
            // Set before open(), so the page is built in the colours it is photographed in.
            applyTheme(schemeFor({}, dark));
            Customer customer = customerWithMail();
            customer.notice = u"Zahlt nur bar"_s;
            open({.job = QList<Job>{testing::jobNumbered("1207", "auftrag-1207")},
                  .customer = customer,
                  .invoicePositions = fivePositions()},
                 false, width < 800, shop);
            // Taller than the 1000 pixels open() uses, to give the five positions and the blocks
            // below them more room in the picture.
            m_screen->resize(width, 1500);
            // Lets the resize and the layout take effect before the page is rendered.
            QCoreApplication::processEvents();
            const QImage shot = m_screen->grab().toImage();
            // A page whose minimum width is larger than asked for would stay wider, so this also
            // checks that the narrow layout fits into 700 pixels.
            ASSERT_EQ(shot.width(), width);
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                // The name is put together from theme and width, for example
                // invoice-editor-dark-700.png, so the four pictures do not overwrite each other.
                ASSERT_TRUE(
                    shot.save(u"%1/invoice-editor-%2-%3.png"_s.arg(folder, dark ? u"dark"_s : u"light"_s).arg(width)));
            }
            m_bloc->close();
            delete m_screen;
            m_screen = nullptr;
        }
    }
    // A stored invoice of the shop's own, paid in part and cancelled.
    applyTheme(lightScheme({}));
    Invoice invoice;
    invoice.id = u"r-9"_s;
    invoice.invoiceNumber = u"1200042"_s;
    invoice.customer = customerWithMail();
    invoice.positions = fivePositions();
    // Here the stored sums are calculated from the positions, so the picture shows an invoice
    // whose figures agree.
    invoice.sumNetto = invoice.calculatedSumNetto();
    invoice.sumBrutto = invoice.calculatedSumBrutto();
    invoice.header = QString();
    // 100 of the 374.18 € are paid, so the picture has a payment row as well as the cancellation
    // badge.
    invoice.payments = QList<InvoicePayment>{{.date = QDateTime(QDate(2026, 12, 1), QTime(10, 0)),
                                              .sum = 100,
                                              .invoiceID = invoice.id,
                                              .paymentType = u"Karte"_s}};
    invoice.storno = QDateTime(QDate(2026, 12, 3), QTime(9, 30));
    invoice.open = false;
    open({.invoice = invoice}, false, false, shop);
    EXPECT_TRUE(m_screen->badge()->isVisible());
    // This last page is not taken down here; TearDown deletes it.
    const QImage stored = m_screen->grab().toImage();
    if (!folder.isEmpty()) {
        ASSERT_TRUE(stored.save(folder + u"/invoice-editor-stored-light-1600.png"_s));
    }
}

} // namespace
} // namespace corvalind
