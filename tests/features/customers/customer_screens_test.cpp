// The customer list and the customer editor on screen (offscreen), over the local server: what the cells
// show and do, the supplier switch, "Neu laden" after a failure, the editor's form, save and delete, and the
// kiosk's reduced English form. With CORVALIND_SHOTS set to a folder, one more test saves the list and the
// editor there as pictures in the light and dark theme at 1600 and 700 pixels.
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_data_table.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "core/utils/access_password_hash.h"
#include "features/customers/customer_fixture.h"
#include "features/customers/dialogs/b2b_registration_dialog.h"
#include "features/customers/dialogs/customer_stat_dialog.h"
#include "features/customers/dialogs/parent_customers_dialog.h"
#include "features/customers/screens/add_customer_screen.h"
#include "features/customers/screens/customers_screen.h"
#include "features/customers/screens/self_add_customer.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "support/at_rest.h"
#include "support/screen_probes.h"
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// The tel link is compared in its encoded form because spaces must be percent-encoded in a URL, so
// "+49 30 1234-5" becomes "+49%2030%201234-5"; the plus sign and the hyphen stay as they are.
TEST(ContactLinks, BuiltAsUrls)
{
    EXPECT_EQ(contactUrl(u"mailto"_s, u"erika@example.org"_s).toString(), u"mailto:erika@example.org"_s);
    EXPECT_EQ(contactUrl(u"tel"_s, u"+49 30 1234-5"_s).toEncoded(), "tel:+49%2030%201234-5");
    EXPECT_EQ(customerEditorTitle(std::nullopt), u"Kunde anlegen"_s);
    // Setting the optional code is what turns the title to "Geschäftskunde bearbeiten"; without a
    // customer the title is the one for creating.
    Customer business;
    business.code = u""_s;
    EXPECT_EQ(customerEditorTitle(business), u"Geschäftskunde bearbeiten"_s);
}

// Fixture for the list and the editor. Both screens work on the same customer repository, so a
// test can seed and check through m_customers->real() while the screens go through m_customers
// itself. Callbacks that would leave a screen are replaced by recorders: m_opened collects the
// records the list wants to open, m_closed the editor's close calls.
class CustomerScreensTest : public CatalogueTest
{
protected:
    // The base comes first because the repository is built on scope(); TearDown goes the opposite
    // way and lets go of the repository before the base is torn down.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        m_customers = std::make_shared<HeldCustomers>(scope());
    }
    void TearDown() override
    {
        m_customers.reset();
        CatalogueTest::TearDown();
    }

    // The counters are typed in by the test and not counted from the stored records. The heading
    // above the table shows them, so shop(2, 1) must fit the two customers and one supplier
    // created before.
    Store shop(qint64 customerCount, qint64 supplierCount) const
    {
        Store store;
        store.customerCount = customerCount;
        store.supplierCount = supplierCount;
        return store;
    }

    // Builds a new bloc and screen and makes that bloc the one settled() watches. The first page
    // is still on its way when this returns, so callers wait for settled() before they read cells.
    std::unique_ptr<CustomersScreen> listScreen(const Store &store)
    {
        auto bloc = std::make_shared<CustomerBloc>(m_customers, std::make_shared<AppwriteJobRepository>(scope()));
        auto screen = std::make_unique<CustomersScreen>(
            bloc,
            CustomersScreenInputs{
                .environment = {.searchDelayMs = 0, .isAdmin = [] { return true; }},
                .store = [store] { return std::optional<Store>(store); },
                .routeToCustomer = [this](QWidget *, CustomerRouteArguments arguments) -> QCoro::Task<> {
                    m_opened << arguments.customer;
                    co_return;
                }});
        screen->resize(1400, 900);
        screen->show();
        // The load and the subscription get the same store, so the page and the later updates
        // concern one shop.
        bloc->add(customer_list::LoadCustomer{.store = store});
        bloc->add(customer_list::CustomerSubscribe{.store = store});
        m_listBloc = bloc;
        return screen;
    }

    // Both halves count: the bloc has no work left and the status has moved on from loading. An
    // error counts as settled too, so a test that expects a failure must also check the status. It
    // reads m_listBloc, so listScreen() must have run before.
    bool settled() const { return m_listBloc->isIdle() && m_listBloc->state().status != CustomerStatus::loading; }

    // Reads the text from the model, so a cell that is cut off on screen still gives its full text
    // here. What is really visible is checked with cellShownWhole().
    QString cellText(CustomersScreen &screen, int row, int column) const
    {
        return screen.table()->model()->index(row, column).data(Qt::DisplayRole).toString();
    }

    // The customer repository is the shared one, the others are created anew for this editor. No
    // mail service is passed in, and the business registration tests rely on that to reach the
    // dialog that hands over the password.
    std::shared_ptr<AddCustomerBloc> editorBloc(AddCustomerOptions options)
    {
        return std::make_shared<AddCustomerBloc>(
            AddCustomerDependencies{.customers = m_customers,
                                    .jobs = std::make_shared<AppwriteJobRepository>(scope()),
                                    .statuses = std::make_shared<AppwriteStatusRepository>(scope()),
                                    .errors = std::make_shared<AppwriteErrorRepository>(scope()),
                                    .devices = std::make_shared<AppwriteDeviceRepository>(scope()),
                                    .figures = std::make_shared<AppwriteJobInvoiceFigures>(scope())},
            std::move(options));
    }

    // Shows an editor without sending InitializeCustomer; a test that needs the loaded state adds
    // that event itself and waits until the bloc is idle. With closeOnSave left false, a normal
    // save keeps the page open so that its new state can be checked.
    std::unique_ptr<AddCustomerScreen> editorScreen(std::shared_ptr<AddCustomerBloc> bloc, bool closeOnSave = false)
    {
        auto screen = std::make_unique<AddCustomerScreen>(
            bloc,
            AddCustomerScreenInputs{.closeOnSave = closeOnSave, .close = [this](bool saved) { m_closed << saved; }});
        screen->resize(1200, 1000);
        screen->show();
        return screen;
    }

    // Setting failNext makes the next load through this object fail; real() reaches the repository
    // behind it, for seeding and for checking what was stored.
    std::shared_ptr<HeldCustomers> m_customers;
    // Belongs to the most recent listScreen() call; a second call replaces it, and settled() then
    // speaks about the new list.
    std::shared_ptr<CustomerBloc> m_listBloc;
    QList<std::optional<Customer>> m_opened;
    // One entry for each close call, true after a save and false when the form was left without
    // one. Comparing the whole list therefore checks the number of calls and their reason
    // together.
    QList<bool> m_closed;
};

// Walks one list through its life: two customers and a supplier are stored, then cells, copying,
// opening, the supplier switch, a failed load and the reset are checked in turn. The steps build
// on each other, so their order matters.
TEST_F(CustomerScreensTest, CellsSupplierSwitchCopyingAndReloadAfterAFailure)
{
    Customer business = person(u"Bea"_s, u"Business"_s);
    business.code = u"zugang-12345"_s;
    business.mobile = u""_s;
    business.telephone = u"030 1234"_s;
    business.email = u"bea@example.org"_s;
    // These two ids belong to no stored customer; the cell shows the length of the list, which is
    // 2, and does not need the parents themselves.
    business.parentCustomers = {u"a"_s, u"b"_s};
    await(m_customers->real().createCustomer(business));
    // Paul has both numbers, which proves that the mobile number wins; Bea has an empty mobile
    // number and proves the fallback to the telephone.
    Customer plain = person(u"Paul"_s, u"Privat"_s);
    plain.mobile = u"0171 555"_s;
    plain.telephone = u"030 999"_s;
    await(m_customers->real().createCustomer(plain));
    // The supplier must stay out of the first page, so the table shows 2 rows although 3 records
    // are stored.
    await(m_customers->real().createCustomer(person(u"Lisa"_s, u"Lieferant"_s, u"Lieferant"_s)));

    auto screen = listScreen(shop(2, 1));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    CustomDataTable *table = screen->table();
    // An assertion and not an expectation, because the checks below address rows 0 and 1 directly.
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(table->countLabel()->text(), u"Kunden (2)"_s);
    EXPECT_EQ(table->model()->columnCount(), 13);
    // Newest number first: Paul, then Bea.
    EXPECT_EQ(cellText(*screen, 0, 4), u"Privat"_s);
    EXPECT_EQ(cellText(*screen, 0, 10), u"0171 555"_s) << "the mobile number first";
    EXPECT_EQ(cellText(*screen, 1, 10), u"030 1234"_s) << "the telephone number when the mobile one is empty";
    EXPECT_EQ(table->model()->index(0, 1).data(Qt::ToolTipRole).toString(), u"Privatkunde"_s);
    EXPECT_EQ(table->model()->index(1, 1).data(Qt::ToolTipRole).toString(), u"Geschäftskunde"_s);
    EXPECT_EQ(cellText(*screen, 1, 2), u"2"_s);
    EXPECT_EQ(table->model()->index(1, 2).data(Qt::ToolTipRole).toString(), u"2 Übergeordnete\nKunden"_s);

    // A tap on the e-mail cell copies the address on the desktop.
    QTableView *view = table->tableView();
    // visualRect() gives the cell in viewport coordinates, so the click has to go to the viewport
    // and not to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(table->model()->index(1, 9)).center());
    EXPECT_EQ(QApplication::clipboard()->text(), u"bea@example.org"_s);
    EXPECT_TRUE(
        noticeTexts(screen.get()).contains(u"Kopiert: Die E-Mail Adresse wurde in die Zwischenablage kopiert"_s));
    // An empty e-mail cell does nothing (and opens nothing).
    QApplication::clipboard()->clear();
    // The clipboard was emptied first, otherwise Bea's address from the step before would still be
    // there and hide a wrong copy. The signal is emitted directly, which runs the same handler
    // without a mouse position.
    Q_EMIT view->clicked(table->model()->index(0, 9));
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    // The edit button opens the record, a row tap too.
    Q_EMIT view->clicked(table->model()->index(0, 12));
    // Waiting for settled() as well keeps the next click from meeting a list that is still busy
    // after the return from the editor.
    ASSERT_TRUE(waitUntil([&] { return !m_opened.isEmpty() && settled(); }));
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first()->lastName, u"Privat"_s);

    // The supplier switch shows the suppliers with the shop's supplier counter.
    ASSERT_NE(screen->supplierButton(), nullptr);
    QTest::mouseClick(screen->supplierButton(), Qt::LeftButton);
    // Right after the click the list may still count as settled with the old page, so the wait
    // also asks for the new filter before the rows are read.
    ASSERT_TRUE(waitUntil([&] { return settled() && m_listBloc->state().filter.showSuppliers; }));
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(cellText(*screen, 0, 4), u"Lieferant"_s);
    // The heading has moved from the customer counter, 2, to the supplier counter, 1, both taken
    // from shop(2, 1).
    EXPECT_EQ(table->countLabel()->text(), u"Kunden (1)"_s);
    EXPECT_TRUE(screen->supplierButton()->isChecked());

    // A failed load shows why and forgets the page; "Neu laden" starts on the first page of customers' kind.
    m_customers->failNext = true;
    QTest::mouseClick(table->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return settled() && m_listBloc->state().status == CustomerStatus::error; }));
    EXPECT_TRUE(noticeTexts(screen.get()).contains(u"Fehler: Die Kunden konnten nicht geladen werden."_s));
    EXPECT_EQ(table->model()->rowCount(), 0);
    QTest::mouseClick(table->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return settled() && m_listBloc->state().status == CustomerStatus::loaded; }));
    EXPECT_EQ(m_listBloc->state().offset, 0);
    // One row means the suppliers are still shown; with the switch lost there would be the two
    // customers.
    EXPECT_EQ(table->model()->rowCount(), 1) << "the switch survives the failure";

    // "Zurücksetzen" goes back to customers.
    QTest::mouseClick(table->resetButton(), Qt::LeftButton);
    // The filter is part of the condition for the same reason as above: settled() alone could
    // still describe the supplier page.
    ASSERT_TRUE(waitUntil([&] { return settled() && !m_listBloc->state().filter.showSuppliers; }));
    EXPECT_EQ(table->model()->rowCount(), 2);
}

// A narrow window cuts names, never numbers: the customer number, the postcode and the phone number keep the
// width of their longest entry, the text columns give way.
TEST_F(CustomerScreensTest, AtSevenHundredPixelsNumbersAreShownWhole)
{
    // Three records with long names, streets and cities compete for the width, while postcode and
    // phone number have usual lengths. The index in the first name keeps the records apart.
    for (int i = 0; i < 3; ++i) {
        Customer customer = person(u"Maximiliane"_s + QString::number(i), u"Mustermann-Lüdenscheid"_s);
        customer.street = u"Lange Straße der Handwerker 117"_s;
        customer.plz = u"12345"_s;
        customer.city = u"Frankfurt am Main"_s;
        customer.mobile = u"+49 171 2345678"_s;
        await(m_customers->real().createCustomer(customer));
    }
    // Runs in both themes, each time with a newly built list, so no column width is carried over
    // from the pass before.
    for (const bool dark : {false, true}) {
        applyTheme(dark ? darkScheme({}) : lightScheme({}));
        auto screen = listScreen(shop(3, 0));
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
        // The list starts at 1400 pixels and is narrowed afterwards, so the columns must also give
        // way when a window shrinks and not only when it opens small.
        screen->resize(700, 900);
        // The columns take their widths as the new size is laid out.
        ASSERT_TRUE(atRest(*screen));
        QTableView *view = screen->table()->tableView();
        ASSERT_EQ(view->model()->rowCount(), 3);
        ASSERT_TRUE(cellText(*screen, 0, 0).startsWith(u"230"_s)) << "numbers of the shop's customer range";
        // Columns 0, 7 and 10 hold the customer number, the postcode and the phone number. The
        // heading is checked too, since a column as wide as its entries can still be too narrow
        // for its title.
        for (const int column : {0, 7, 10}) {
            EXPECT_TRUE(headingShownWhole(view, column)) << column;
            for (int row = 0; row < 3; ++row)
                EXPECT_TRUE(cellShownWhole(view, view->model()->index(row, column)))
                    << cellText(*screen, row, column).toStdString() << " in column " << column;
        }
        // The number comes first and stands inside the visible rows.
        EXPECT_LE(view->visualRect(view->model()->index(0, 0)).right(), view->viewport()->width());
        // The long names are what gives way.
        EXPECT_FALSE(cellShownWhole(view, view->model()->index(0, 4)));
    }
    // The theme is not tied to one window, so the light one is put back for the tests that follow.
    applyTheme(lightScheme({}));
}

// One customer goes through the whole editor: refused input, first save, change of the now
// existing record, and delete. After the first save the same screen and bloc change from creating
// to editing, which is what the repeated checks on title, number field and buttons follow.
TEST_F(CustomerScreensTest, EditorSavesANewCustomerThenEditsAndDeletesIt)
{
    // Options without a customer mean a new record.
    auto bloc = editorBloc({});
    auto screen = editorScreen(bloc);
    EXPECT_EQ(screen->appBar()->title(), u"Kunde anlegen"_s);
    EXPECT_TRUE(screen->field(u"Kundennummer"_s)->isHidden()) << "a new customer gets its number from the shop";
    EXPECT_TRUE(screen->deleteAction()->isHidden());
    EXPECT_TRUE(screen->historyPanel()->isHidden());

    screen->field(u"Vorname"_s)->setText(u"Erika"_s);
    screen->field(u"Nachname"_s)->setText(u"Muster"_s);
    screen->field(u"E-Mail-Adresse"_s)->setText(u"keine-adresse"_s);
    // saveCustomer() returns false when the form is refused, and the reason then stands at the
    // field concerned. The mail address is corrected first, so the next refusal can be put down to
    // the phone number alone.
    EXPECT_FALSE(screen->saveCustomer(false));
    EXPECT_EQ(screen->field(u"E-Mail-Adresse"_s)->errorText(), u"Bitte eine gültige E-Mail-Adresse eingeben"_s);
    screen->field(u"E-Mail-Adresse"_s)->setText(u"erika@example.org"_s);
    // The slash is what makes this number invalid; "+49 171-555" with plus sign, space and hyphen
    // is accepted a few lines later.
    screen->field(u"Mobilnummer"_s)->setText(u"0171 / 555"_s);
    EXPECT_FALSE(screen->saveCustomer(false));
    EXPECT_EQ(screen->field(u"Mobilnummer"_s)->errorText(), u"Bitte eine gültige Telefonnummer eingeben"_s);
    screen->field(u"Mobilnummer"_s)->setText(u"+49 171-555"_s);
    screen->field(u"Firma"_s)->setText(u"Muster GmbH"_s);

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->saveCustomer(false)) << "a second press before the answer sends nothing";
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == AddCustomerStatus::saved; }));
    // A copy, because the bloc's state changes with the following saves, while the id and number
    // from the first save are needed to the end.
    const Customer created = *bloc->state().customer;
    // Exactly one record also proves that the second press did not create a duplicate.
    EXPECT_EQ(await(m_customers->real().listAllCustomers()).size(), 1);
    EXPECT_EQ(created.category, u"Kunde"_s) << "stored as a company, read back as a customer";
    EXPECT_EQ(screen->appBar()->title(), u"Kunde bearbeiten"_s);
    EXPECT_FALSE(screen->field(u"Kundennummer"_s)->isHidden());
    EXPECT_EQ(screen->field(u"Kundennummer"_s)->text(), created.number);
    EXPECT_FALSE(screen->deleteAction()->isHidden());
    EXPECT_FALSE(screen->businessButton()->isHidden());
    EXPECT_TRUE(noticeTexts(screen.get()).contains(u"Gespeichert: der Kunde wurde erfolgreich gespeichert"_s));

    // The number field is required once shown.
    screen->field(u"Kundennummer"_s)->setText(QString());
    EXPECT_FALSE(screen->saveCustomer(false));
    EXPECT_EQ(screen->field(u"Kundennummer"_s)->errorText(), u"Kundennummer kann nicht leer sein"_s);
    screen->field(u"Kundennummer"_s)->setText(created.number);
    screen->field(u"Stadt"_s)->setText(u"Potsdam"_s);
    screen->categoryBox()->setCurrentIndex(1);
    // Setting the index from code does not emit activated(), which Qt sends only for a choice by
    // the user, so the test emits it. The editor takes the category from this signal through its
    // bloc.
    Q_EMIT screen->categoryBox()->activated(1);
    // The save must not start before the bloc knows the new category, or the record could be
    // stored with the old one.
    ASSERT_TRUE(waitUntil([&] { return bloc->state().category == u"Lieferant"_s; }));
    ASSERT_TRUE(screen->saveCustomer(false));
    // The status may still read saved from the first save, so being idle is the half of this
    // condition that ties the wait to the second one.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == AddCustomerStatus::saved; }));
    // Read from the repository and not from the bloc, so it shows what was stored and not just
    // what the screen believes.
    const Customer changed = await(m_customers->real().getCustomerById(created.id));
    EXPECT_EQ(changed.city, u"Potsdam"_s);
    EXPECT_EQ(changed.category, u"Lieferant"_s);

    // Delete: asked, run under the overlay, the page closes on success.
    screen->deleteCustomer();
    DialogWindow *dialog = nullptr;
    // The dialog is a window of its own, so it is searched among the visible top-level windows and
    // not among the children of the screen.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<DialogWindow *>(widget); window && window->isVisible())
                dialog = window;
        return dialog != nullptr;
    }));
    auto *confirm = dialog->findChild<ContainerIconButton *>(u"deleteButton"_s);
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_closed.size() == 1; }));
    // The flag true asks for suppliers. The record became a supplier above, so the customer list
    // would be empty even if the delete had failed.
    EXPECT_EQ(await(m_customers->real().listCustomers(0, true)).second.size(), 0);
}

// Runs both ways of leaving against an untouched and a changed form. An untouched form closes at
// once; a changed one asks, and both answers are tried on the same form.
TEST_F(CustomerScreensTest, BackAndEscapeAskOnlyWhileTheFormHoldsChanges)
{
    struct Case
    {
        const char *name;
        // An empty function stands for an untouched form and selects the short branch in the loop
        // below.
        std::function<void(AddCustomerScreen &, AddCustomerBloc &)> change;
        // True leaves with the Escape key, false with the arrow in the app bar.
        bool escape;
    };
    const Case cases[] = {
        {"nothing, back arrow", {}, false},
        {"nothing, Escape", {}, true},
        {"a name typed, Escape",
         [](AddCustomerScreen &screen, AddCustomerBloc &) {
             screen.field(u"Nachname"_s)->lineEdit()->setFocus();
             // Real key presses are sent instead of setText(), so the change arrives the way a
             // user makes it.
             QTest::keyClicks(screen.field(u"Nachname"_s)->lineEdit(), u"Muster"_s);
         },
         true},
        {"the supplier chosen, back arrow",
         [](AddCustomerScreen &screen, AddCustomerBloc &bloc) {
             screen.categoryBox()->setCurrentIndex(1);
             Q_EMIT screen.categoryBox()->activated(1);
             ASSERT_TRUE(waitUntil([&] { return bloc.state().category == u"Lieferant"_s; }));
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise still hold the close call of the
        // case before.
        m_closed.clear();
        auto bloc = editorBloc({});
        auto screen = editorScreen(bloc);
        QApplication::setActiveWindow(screen.get());
        const auto leave = [&] {
            // Escape is pressed inside a text field, where the focus is in practice, so it also
            // shows that the field lets the key through to the page.
            if (c.escape)
                QTest::keyClick(screen->field(u"Stadt"_s)->lineEdit(), Qt::Key_Escape);
            else
                screen->appBar()->backButton()->click();
        };
        if (!c.change) {
            leave();
            EXPECT_FALSE(dialogShown());
            EXPECT_EQ(m_closed, QList<bool>{false});
            continue;
        }
        c.change(*screen, *bloc);
        // Taken before the first attempt to leave, as the measure for what must still be in the
        // form afterwards.
        const Customer typed = screen->currentForm();
        leave();
        // Answering false means staying. The call returns the title of the question, so the check
        // also proves that the question was shown.
        EXPECT_EQ(answerQuestion(false), u"Änderungen verwerfen?"_s);
        EXPECT_TRUE(m_closed.isEmpty());
        Customer now = screen->currentForm();
        // Every call of currentForm() may carry a new time, which would make equal forms differ.
        // Both times are set to the one creation time of the first form, so the comparison rests
        // on the remaining fields as long as that form holds the same time in both.
        now.createdAt = now.updatedAt = typed.createdAt;
        EXPECT_EQ(now, typed) << "Weiter bearbeiten keeps every value";
        // The question has to come again: staying once must not count as permission to leave the
        // next time.
        leave();
        EXPECT_EQ(answerQuestion(true), u"Änderungen verwerfen?"_s);
        // One single entry, false: the first answer did not close the page, and discarding is not
        // reported as a save.
        EXPECT_EQ(m_closed, QList<bool>{false});
    }
}

// The order is save first, then the job editor, then the close. The job callback is a recorder, so
// the page can close as soon as it has returned.
TEST_F(CustomerScreensTest, SavingWithAJobOpensTheJobEditorAndThenCloses)
{
    const Customer customer = await(m_customers->real().createCustomer(person(u"Erika"_s, u"Muster"_s)));
    auto bloc = editorBloc({.customer = customer});
    QList<JobRouteArguments> jobs;
    // Built by hand because editorScreen() has no way to pass the callback for jobs.
    AddCustomerScreen screen(bloc,
                             {.routeToJob = [&jobs](QWidget *, JobRouteArguments arguments) -> QCoro::Task<> {
                                  jobs << arguments;
                                  co_return;
                              },
                              .close = [this](bool saved) { m_closed << saved; }});
    screen.resize(1100, 900);
    screen.show();
    bloc->add(add_customer::InitializeCustomer{});
    // Typing starts only after the loading has ended, so the two cannot get mixed up.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    screen.field(u"Stadt"_s)->setText(u"Potsdam"_s);
    QTest::mouseClick(screen.saveWithJobButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_closed == QList<bool>{true}; }));
    ASSERT_EQ(jobs.size(), 1);
    ASSERT_TRUE(jobs.first().customer);
    // The city was only typed into the form and never stored by the test, so finding it here shows
    // that the job got the customer as it was after the save.
    EXPECT_EQ(jobs.first().customer->city, u"Potsdam"_s) << "the job gets the stored customer";
}

// Pressing delete and confirming it must end in a notice, with the page open and the record
// untouched.
TEST_F(CustomerScreensTest, ALinkedCustomerIsNotDeletedHereAndTheUserIsToldWhy)
{
    Customer linked = person(u"Hans"_s, u"Kranich"_s);
    linked = await(m_customers->real().createCustomer(linked));
    // Set after createCustomer() and only on this copy, so the link reaches the editor through its
    // options while the stored record does not carry it.
    linked.lexContactId = u""_s; // linked, with an empty contact id: the delete action is still offered
    auto bloc = editorBloc({.customer = linked});
    auto screen = editorScreen(bloc);
    // A second editor, with the accounting connected, is needed just for the look at its delete
    // action. It has no parent, so it is deleted by hand.
    auto *withConnection = new AddCustomerScreen(editorBloc({.customer = linked}), {.accountingConnected = true});
    EXPECT_FALSE(withConnection->deleteAction()->isHidden());
    delete withConnection;

    screen->deleteCustomer();
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"deleteButton"_s), Qt::LeftButton);
    // The refusal comes after the confirmation, so the test waits for the notice before it checks
    // that nothing was closed or deleted.
    ASSERT_TRUE(waitUntil(
        [&] { return noticeTexts(screen.get()).contains(u"Nicht gelöscht: "_s + add_customer::kLinkedNotDeleted); }));
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    EXPECT_TRUE(m_closed.isEmpty()) << "the page stays";
    EXPECT_EQ(await(m_customers->real().getCustomerById(linked.id)).id, linked.id);
}

// The reduced form hides number, category and the button for a job. Fields are found by their
// label in the chosen language, except the customer number, which is still found by its German
// one.
TEST_F(CustomerScreensTest, KioskFormSpeaksTheLanguageAndClosesAfterTheSave)
{
    auto bloc = editorBloc({.kiosk = true, .language = Language::english});
    auto screen = editorScreen(bloc);
    ASSERT_NE(screen->field(u"Firstname"_s), nullptr);
    EXPECT_EQ(screen->saveButton()->shownText(), u"Save customer"_s);
    EXPECT_TRUE(screen->field(u"Kundennummer"_s)->isHidden());
    // The parent is checked because the box is hidden together with the widget around it.
    EXPECT_TRUE(screen->categoryBox()->parentWidget()->isHidden());
    EXPECT_TRUE(screen->saveWithJobButton()->isHidden());
    screen->field(u"Firstname"_s)->setText(u"John"_s);
    screen->field(u"Lastname"_s)->setText(u"Smith"_s);
    ASSERT_TRUE(screen->saveCustomer(false));
    // closeOnSave is false here, so it is the kiosk option that closes the form after a save.
    ASSERT_TRUE(waitUntil([&] { return m_closed == QList<bool>{true}; }));
    EXPECT_TRUE(noticeTexts(screen.get()).isEmpty()) << "the kiosk page says it";
    EXPECT_EQ(await(m_customers->real().listCustomers(0, false)).second.first().lastName, u"Smith"_s);
}

// Follows the parents from the search to the stored record: two are picked, one is removed again
// through its chip, and the dialog's save must write the one that is left.
TEST_F(CustomerScreensTest, ParentDialogChoosesByChipsAndTheEditorStoresThem)
{
    const Customer parent = await(m_customers->real().createCustomer(person(u"Anna"_s, u"Oberhaupt"_s)));
    Customer firmParent = person(u"Otto"_s, u"Obermann"_s);
    // One parent has a firm and the other has none, because the chip shows the firm where there is
    // one and the last name otherwise.
    firmParent.firm = u"Ober AG"_s;
    firmParent = await(m_customers->real().createCustomer(firmParent));
    const Customer child = await(m_customers->real().createCustomer(person(u"Kai"_s, u"Kind"_s)));
    auto bloc = editorBloc({.customer = child});
    auto screen = editorScreen(bloc);
    screen->activateWindow();
    bloc->add(add_customer::InitializeCustomer{});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));

    QTest::mouseClick(screen->parentsButton(), Qt::LeftButton);
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto *search = dialog->findChild<CustomTextField *>(u"search"_s);
    ASSERT_NE(search, nullptr);
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), u"Ober"_s);
    // Both "Oberhaupt" and "Ober AG" match the typed text, so at least two rows must be there
    // before rows 0 and 1 are picked.
    ASSERT_TRUE(waitUntil([&] { return search->suggestionsShown() && search->rowCount() >= 2; }));
    search->activateRow(0);
    search->activateRow(1);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().parents.size() == 2; }));
    EXPECT_TRUE(search->text().isEmpty()) << "picking empties the search";
    ASSERT_NE(search->chipWidget(1), nullptr);
    // The labels are collected first and then searched, so the test does not depend on the order
    // in which the two suggestions came.
    QStringList labels;
    for (const Customer &chosen : bloc->state().parents)
        labels << parentChipLabel(chosen);
    EXPECT_TRUE(labels.contains(firmParent.number + u" - Ober AG"_s));
    EXPECT_TRUE(labels.contains(parent.number + u" - Oberhaupt"_s));

    // Tapping a chip removes that parent again.
    const Customer removed = bloc->state().parents.first();
    QWidget *chip = search->chipWidget(0);
    // The widget returned may be the chip itself or a wrapper around it; the click must hit the
    // chip, so it is looked up by its name where needed.
    if (chip->objectName() != u"chip"_s)
        chip = chip->findChild<QWidget *>(u"chip"_s);
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().parents.size() == 1; }));
    // Which parent was first is unknown, so the test only demands that the one left is not the one
    // removed.
    EXPECT_NE(bloc->state().parents.first().id, removed.id);

    QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"save"_s), Qt::LeftButton);
    // "Speichern" closes the dialog and the editor saves the customer with its parents at once.
    ASSERT_TRUE(
        waitUntil([&] { return await(m_customers->real().getCustomerById(child.id)).parentCustomers.size() == 1; }));
    EXPECT_EQ(await(m_customers->real().getCustomerById(child.id)).parentCustomers.first(),
              bloc->state().parents.first().id);
}

// Goes through a registration from its refusals to the handing over of the password. Two checks
// stand before the request: the editor needs a mail address, and the dialog needs a password of at
// least 10 characters.
TEST_F(CustomerScreensTest, BusinessDialogGeneratesALongPasswordAndRefusesAShortOne)
{
    const Customer customer = await(m_customers->real().createCustomer(person(u"Erika"_s, u"Muster"_s)));
    auto bloc = editorBloc({.customer = customer});
    auto screen = editorScreen(bloc);

    // Without an e-mail address the editor refuses before the dialog opens.
    QTest::mouseClick(screen->businessButton(), Qt::LeftButton);
    EXPECT_TRUE(
        noticeTexts(screen.get())
            .contains(
                u"Fehler: Der Kunde muss eine E-Mail-Adresse haben, um ihn als Geschäftskunden registrieren zu können."_s));

    // The address is typed and not saved, yet it is enough to open the dialog; the registration
    // stores it, as the check near the end shows.
    screen->field(u"E-Mail-Adresse"_s)->setText(u"erika@example.org"_s);
    QTest::mouseClick(screen->businessButton(), Qt::LeftButton);
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto *password = dialog->findChild<CustomTextField *>(u"password"_s);
    auto *submit = dialog->findChild<ContainerIconButton *>(u"submit"_s);
    EXPECT_EQ(submit->shownText(), u"Registrieren"_s);
    EXPECT_EQ(dialog->findChild<QToolButton *>(u"resend"_s), nullptr) << "nothing to resend before a registration";

    // Four characters, below the minimum of 10, so the dialog names the reason at the field and
    // stays open.
    password->setText(u"kurz"_s);
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(password->errorText(), u"Das Passwort muss mindestens 10 Zeichen lang sein"_s);
    EXPECT_TRUE(dialog->isVisible());

    auto *generate = dialog->findChild<QToolButton *>(u"generate"_s);
    QTest::mouseClick(generate, Qt::LeftButton);
    const QString first = password->text();
    QTest::mouseClick(generate, Qt::LeftButton);
    EXPECT_GE(password->text().size(), 10);
    EXPECT_NE(password->text(), first) << "each press makes a new one";
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Normal) << "a made password is shown to the clerk";
    // Kept as plain text now, because the stored code can only be verified against it and the last
    // dialog must show exactly this password.
    const QString chosen = password->text();
    QTest::mouseClick(submit, Qt::LeftButton);
    // The code is set by the registration, so its presence marks the customer as a business
    // customer.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().customer->code.has_value(); }));
    // The code is not compared with the password directly; it holds a form that
    // verifyAccessPassword() can check.
    EXPECT_TRUE(verifyAccessPassword(chosen, *bloc->state().customer->code));
    // This editor has no mail set up, so the welcome mail cannot leave: the clerk is handed the password.
    DialogWindow *handOver = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        handOver = openDialog();
        // openDialog() may still find the registration dialog at first, so the wait also asks for
        // the widget that belongs to the hand-over dialog.
        return handOver && handOver->findChild<QWidget *>(u"unsentPassword"_s);
    }));
    EXPECT_EQ(handOver->findChild<CustomTextField *>(u"password"_s)->text(), chosen);
    EXPECT_TRUE(handOver->findChild<CustomTextField *>(u"password"_s)->lineEdit()->isReadOnly());
    QTest::mouseClick(handOver->findChild<ContainerIconButton *>(u"done"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !handOver->isVisible(); }));
    EXPECT_EQ(await(m_customers->real().getCustomerById(customer.id)).email, u"erika@example.org"_s);
    EXPECT_EQ(screen->appBar()->title(), u"Geschäftskunde bearbeiten"_s);
    EXPECT_EQ(screen->businessButton()->shownText(), u"Geschäftskunden-Einstellungen verwalten"_s);
}

// An editor opened to close on its save (from an invoice, a job or a maintenance) stays open through a first
// business registration: its welcome mail still runs, and where it cannot leave the clerk is handed the password.
// The editor's own save then closes it.
TEST_F(CustomerScreensTest, AFirstRegistrationKeepsAnEditorThatClosesOnSaveUntilThePasswordIsHandedOver)
{
    const Customer customer = await(m_customers->real().createCustomer(person(u"Erika"_s, u"Muster"_s)));
    auto bloc = editorBloc({.customer = customer});
    // The second argument turns closeOnSave on, and the registration also stores the customer, so
    // this is the case where the page could close too early.
    auto screen = editorScreen(bloc, true);
    screen->field(u"E-Mail-Adresse"_s)->setText(u"erika@example.org"_s);
    QTest::mouseClick(screen->businessButton(), Qt::LeftButton);
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QToolButton *>(u"generate"_s), Qt::LeftButton);
    const QString chosen = dialog->findChild<CustomTextField *>(u"password"_s)->text();
    QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"submit"_s), Qt::LeftButton);

    DialogWindow *handOver = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        handOver = openDialog();
        return handOver && handOver->findChild<QWidget *>(u"unsentPassword"_s);
    })) << "the welcome mail never ran";
    EXPECT_EQ(handOver->findChild<CustomTextField *>(u"password"_s)->text(), chosen);
    // Checked while the hand-over dialog is open, the moment at which an early close would have
    // taken the password away from the clerk.
    EXPECT_TRUE(m_closed.isEmpty()) << "the registration closed the editor";
    QTest::mouseClick(handOver->findChild<ContainerIconButton *>(u"done"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !handOver->isVisible(); }));
    // The code is read from the repository, so the password just handed over is proved to fit the
    // stored customer.
    EXPECT_TRUE(verifyAccessPassword(chosen, *await(m_customers->real().getCustomerById(customer.id)).code));

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return m_closed == QList<bool>{true}; })) << "its own save closes it";
}

// Pressing create without any choice must move the focus to the first empty field, the statuses,
// and start no request.
TEST_F(CustomerScreensTest, StatisticsDialogAsksForTheFirstMissingChoice)
{
    const Customer customer = await(m_customers->real().createCustomer(person(u"Erika"_s, u"Muster"_s)));
    auto bloc = editorBloc({.customer = customer});
    auto screen = editorScreen(bloc);
    screen->activateWindow();
    showCustomerStatDialog(screen.get(), bloc);
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    // Qt reports a focus widget only for the active window, so without this wait the check on
    // focusWidget() could run too early and fail for that reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto *create = dialog->findChild<ContainerIconButton *>(u"create"_s);
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<CustomTextField *>(u"statuses"_s)->lineEdit());
    EXPECT_TRUE(dialog->isVisible()) << "nothing is sent without the choices";
    // The bloc's status is still the one it started with, so the press did not begin anything
    // there.
    EXPECT_EQ(bloc->state().status, AddCustomerStatus::initial);
    // The dialog is closed before the screen and the bloc it works with go out of scope.
    dialog->reject();
}

// Adds the kiosk page to the fixture. Its registrations use editorBloc(), so they land in the same
// repository that the list and editor tests read.
class KioskTest : public CustomerScreensTest
{
protected:
    // The PIN is handed over as a function that returns it, and a null string stands for a shop
    // that has none. Leaving only raises m_left.
    std::unique_ptr<SelfAddCustomer> kiosk(QString pin)
    {
        auto page = std::make_unique<SelfAddCustomer>(SelfAddCustomerInputs{
            .exitPin = [pin] { return pin; },
            .newRegistration = [this](Language language) { return editorBloc({.kiosk = true, .language = language}); },
            .leave = [this] { ++m_left; }});
        page->resize(1200, 800);
        page->show();
        return page;
    }
    // Counts the calls to leave, so a test can tell one exit from none or from several.
    int m_left = 0;
};

// Registers one guest in each language on the same page. After a save the form must be gone and
// the tiles back before the next language can be chosen.
TEST_F(KioskTest, ARegistrationInEachLanguage)
{
    struct Case
    {
        Language language;
        QString firstNameLabel;
        QString save;
        QString savedTitle;
    };
    const Case cases[] = {{Language::german, u"Vorname"_s, u"Kunde speichern"_s, u"Gespeichert"_s},
                          {Language::english, u"Firstname"_s, u"Save customer"_s, u"Saved"_s},
                          {Language::spanish, u"el nombre"_s, u"guardar cliente"_s, u"guardado"_s},
                          {Language::turkish, u"İlk adi"_s, u"müşteriyi kaydet"_s, u"Kaydedildi"_s}};
    auto page = kiosk(u"4711"_s);
    ASSERT_EQ(page->tiles().size(), 4);
    int registered = 0;
    for (const Case &c : cases) {
        // The tiles are addressed by the value of the language, so they must stand in the order of
        // the Language enum; the order of the cases does not matter.
        QTest::mouseClick(page->tiles()[int(c.language)], Qt::LeftButton);
        // Valid only while the form is open. Once the save has closed it, page->form() is null
        // again and this pointer must not be used.
        AddCustomerScreen *form = page->form();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->bloc()->state().kiosk);
        ASSERT_NE(form->field(c.firstNameLabel), nullptr) << c.firstNameLabel.toStdString();
        EXPECT_EQ(form->saveButton()->shownText(), c.save);
        EXPECT_TRUE(form->field(u"Kundennummer"_s)->isHidden());
        form->field(c.firstNameLabel)->setText(u"Gast"_s);
        // The label comes from the translator because the table above lists only the first name.
        // The running number makes the last names "Nummer 1" to "Nummer 4".
        form->field(CustomerTranslator::getTranslation(u"Nachname"_s, c.language))
            ->setText(u"Nummer %1"_s.arg(++registered));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return page->form() == nullptr; })) << c.save.toStdString();
        // The message stays German; the title speaks the customer's language.
        EXPECT_TRUE(noticeTexts(page.get()).contains(c.savedTitle + u": der Kunde wurde erfolgreich gespeichert"_s));
    }
    EXPECT_EQ(await(m_customers->real().listCustomers(0, false)).second.size(), 4);

    // Leaving the form without saving returns to the tiles without a notice (the earlier notices may expire
    // meanwhile on a slow machine; none may come).
    const auto notices = noticeTexts(page.get());
    QTest::mouseClick(page->tiles()[0], Qt::LeftButton);
    ASSERT_NE(page->form(), nullptr);
    QTest::mouseClick(page->form()->appBar()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->form() == nullptr; }));
    const auto after = noticeTexts(page.get());
    EXPECT_LE(after.size(), notices.size());
    for (const auto &text : after)
        EXPECT_TRUE(notices.contains(text)) << "a new notice: " << text.toStdString();

    // Narrow windows put the tiles below each other.
    EXPECT_EQ(page->tileLayout()->direction(), QBoxLayout::LeftToRight);
    // The direction is read straight after the resize without waiting, so the page has to switch
    // while it handles the new size.
    page->resize(650, 900);
    EXPECT_EQ(page->tileLayout()->direction(), QBoxLayout::TopToBottom);
}

// Tries wrong PINs and then the right one on a page with a PIN, and afterwards shows that a page
// without a PIN cannot be left by an empty entry.
TEST_F(KioskTest, LeavingNeedsTheShopsPin)
{
    auto page = kiosk(u"4711"_s);
    EXPECT_TRUE(page->missingPinNotice()->isHidden());
    struct Case
    {
        QString entered;
        bool leaves;
    };
    // "4712" differs in the last digit and "47111" begins with the right PIN, so a comparison of
    // just a part would be noticed. The right one comes last, because it leaves.
    const Case cases[] = {{u""_s, false}, {u"4712"_s, false}, {u"47111"_s, false}, {u"4711"_s, true}};
    for (const Case &c : cases) {
        page->askForPin();
        EXPECT_TRUE(page->pinCard()->isVisible());
        page->pinField()->setText(c.entered);
        EXPECT_EQ(page->confirmPin(), c.leaves) << c.entered.toStdString();
        // The card closes and the field is emptied after a wrong entry as well as after the right
        // one, so every attempt starts anew with askForPin().
        EXPECT_FALSE(page->pinCard()->isVisible());
        EXPECT_TRUE(page->pinField()->text().isEmpty());
    }
    // Four attempts, one exit.
    EXPECT_EQ(m_left, 1);
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_EQ(m_left, 1) << "the back key does not leave";

    // A shop without a kiosk PIN: the kiosk says so, registers nobody, and an empty entry does not leave.
    auto open = kiosk(QString());
    EXPECT_FALSE(open->missingPinNotice()->isHidden());
    QTest::mouseClick(open->tiles()[0], Qt::LeftButton);
    // The tile was clicked, but no form opens while the PIN is missing.
    EXPECT_EQ(open->form(), nullptr);
    open->askForPin();
    EXPECT_FALSE(open->confirmPin());
    EXPECT_EQ(m_left, 1);
}

// Not a check of behaviour: pictures of the pages for reviewing their look, made only when asked for.
TEST_F(CustomerScreensTest, PicturesOfTheListAndTheEditor)
{
    const QString folder = qEnvironmentVariable("CORVALIND_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set CORVALIND_SHOTS to a folder to make the pictures";
    QDir().mkpath(folder);
    Customer business = person(u"Bea"_s, u"Business"_s);
    business.code = u"zugang-12345"_s;
    business.email = u"bea@example.org"_s;
    business.firm = u"Business & Partner GmbH"_s;
    business.telephone = u"030 1234"_s;
    // Stored first because its id is needed as the parent of the second customer, which gives the
    // list a filled parent cell to show.
    const Customer stored = await(m_customers->real().createCustomer(business));
    Customer child = person(u"Paul"_s, u"Privat"_s);
    child.mobile = u"0171 555"_s;
    child.parentCustomers = {stored.id};
    await(m_customers->real().createCustomer(child));
    for (const bool dark : {false, true}) {
        applyTheme(dark ? darkScheme({}) : lightScheme({}));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        auto list = listScreen(shop(2, 0));
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
        auto editor = editorScreen(editorBloc({.customer = stored}));
        editor->bloc()->add(add_customer::InitializeCustomer{});
        ASSERT_TRUE(waitUntil([&] { return editor->bloc()->isIdle(); }));
        for (const int width : {1600, 700}) {
            for (QWidget *page : {static_cast<QWidget *>(list.get()), static_cast<QWidget *>(editor.get())}) {
                page->resize(width, 1000);
                // The picture is taken only when the page has come to rest, otherwise it could
                // catch the layout halfway through the new size.
                ASSERT_TRUE(atRest(*page));
                const QString name = page == list.get() ? u"customer_list"_s : u"customer_editor"_s;
                const QImage image = page->grab().toImage();
                ASSERT_FALSE(image.isNull());
                // The first call fills the name and the theme together, the second the width,
                // which gives for example "customer_list_light_1600.png".
                ASSERT_TRUE(image.save(QDir(folder).filePath(u"%1_%2_%3.png"_s.arg(name, theme).arg(width))));
            }
            // Only the PIN is supplied, as nothing is pressed on this page; with one set, the
            // notice about a missing PIN stays out of the picture.
            SelfAddCustomer kioskPage({.exitPin = [] { return u"1234"_s; }});
            kioskPage.resize(width, 800);
            kioskPage.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&kioskPage));
            ASSERT_TRUE(atRest(kioskPage));
            ASSERT_TRUE(
                kioskPage.grab().toImage().save(QDir(folder).filePath(u"kiosk_%1_%2.png"_s.arg(theme).arg(width))));
            // The lower part of the editor: its buttons and the open job history.
            if (!editor->bloc()->state().showHistory)
                editor->bloc()->add(add_customer::ToggleCustomerJobHistorie{});
            ASSERT_TRUE(waitUntil([&] { return editor->bloc()->isIdle(); }));
            auto *scroll = editor->findChild<QScrollArea *>();
            ASSERT_TRUE(atRest(*editor));
            // The maximum depends on the height of the opened history, so it is read after the
            // page has come to rest and not before.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            ASSERT_TRUE(atRest(*editor));
            ASSERT_TRUE(editor->grab().toImage().save(
                QDir(folder).filePath(u"customer_editor_lower_%1_%2.png"_s.arg(theme).arg(width))));
        }
    }
    // As in the width test, the light theme is put back after the dark pass.
    applyTheme(lightScheme({}));
}

} // namespace
