// The invoices page offscreen over the local server: its columns, the open amount and payment badges, the
// statistics cards, the narrow form, the CSV written before it is reported, and the period dialog.

#include "invoice_state_fixture.h"

#include "components/container_icon_button.h"
#include "components/document_opener.h"
#include "components/statistics_card.h"
#include "components/theme.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "features/invoices/dialogs/print_multiple_invoices_dialog.h"
#include "features/invoices/screens/invoices_screen.h"
#include "features/invoices/screens/pdf_invoice_documents.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "support/wait_until.h"
#include "widgets/notification_bar.h"
#include "widgets/toggle_switch.h"

#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::InvoiceStateTest;
using testing::waitUntil;

// Runs the invoices page against repositories on the local server and checks what a user would see
// or trigger there. A test usually fills the shop first, then opens a page through one helper that
// builds the repositories, the state holder and the screen, loads the list and waits until it is
// idle. Some checks read the table's model or the screen's widgets, others call the screen's
// generators directly or look at the state holder and the recorded route calls. The screen lives
// in a member so that teardown can destroy it before the base fixture takes its services down.
class InvoicesScreenTest : public InvoiceStateTest
{
protected:
    void TearDown() override
    {
        // The screen goes first, while the server and folders that its state holder works with
        // still exist. The theme is put back to light because the last pass of the Screenshots
        // test leaves the dark one applied, which would otherwise carry over into the next test.
        m_screen.reset();
        applyTheme(lightScheme({}));
        InvoiceStateTest::TearDown();
    }

    // Can be called several times in one test: each call replaces the screen held by the fixture,
    // so pointers into the previous one become invalid. The returned state holder is shared with
    // the new screen and lets the test wait on it and read its state.
    std::shared_ptr<InvoiceBloc> openList(bool mobile, InvoicesScreenInputs inputs = {}, InvoicesScreenHooks hooks = {})
    {
        InvoiceListServices services{
            .customers = std::make_shared<AppwriteCustomerRepository>(scope()),
            .invoices = std::make_shared<AppwriteInvoiceRepository>(scope()),
            .jobs = std::make_shared<AppwriteJobRepository>(scope()),
            .parts = std::make_shared<AppwritePartRepository>(scope()),
            .store = std::make_shared<AppwriteStoreRepository>(scope()),
            .documents = std::make_shared<PdfInvoiceDocuments>(std::make_shared<DocumentOpener>(m_launcher))};
        auto bloc = std::make_shared<InvoiceBloc>(services, store());
        // A search delay of 0 keeps the tests from waiting on a typing pause, and the statistic
        // document is always reported as present, so a page without cards has another reason, such
        // as the phone form.
        m_screen = std::make_unique<InvoicesScreen>(
            bloc,
            DataTableEnvironment{.mobileMode = mobile, .searchDelayMs = 0, .hasStatisticDocument = [] { return true; }},
            std::move(hooks));
        // Inputs are set before the page is shown and before the first load, so the first rows and
        // cards are already built with them.
        m_screen->setInputs(std::move(inputs));
        m_screen->resize(1600, 900);
        m_screen->show();
        bloc->add(invoices::LoadInvoiceTaxes{});
        bloc->add(invoices::InvoiceSubscribe{});
        settleOn(bloc);
        return bloc;
    }
    static void settleOn(const std::shared_ptr<InvoiceBloc> &bloc)
    {
        // Idle alone is not enough, and neither is a status other than loading: both must hold at
        // the same moment, within 30 seconds. A failed assertion here returns from this helper
        // only; the calling test is marked as failed but runs on.
        ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status != InvoiceStatus::loading; }, 30000));
        // Gives the widgets a turn to take in what the last state change queued, before the test
        // reads them.
        QCoreApplication::processEvents();
    }
    // Five invoices: paid, partly paid, cancelled, open, and one of a business customer.
    void fillShop()
    {
        AppwriteInvoiceRepository invoices(scope());
        const QStringList names = {u"Kranich"_s, u"Adler"_s, u"Storch"_s, u"Reiher"_s, u"Falke"_s};
        QList<Invoice> made;
        for (int i = 0; i < names.size(); ++i) {
            Invoice invoice;
            // One day apart, going back from today: with the newest first, row i of the list is
            // the invoice made[i], and the expected columns in the tests rely on that order.
            invoice.date = QDateTime::currentDateTime().addDays(-i);
            invoice.customer = customerWithMail();
            invoice.customer.lastName = names[i];
            invoice.customerId = invoice.customer.id;
            invoice.b2b = i == 4;
            invoice.positions = {position(10, u"Reparatur"_s, 1, 100.0, 119.0)};
            // The sums are worked out from the single position, 119.00 gross and 100.00 net, so
            // the payments below can be checked against a known total.
            invoice.sumBrutto = invoice.calculatedSumBrutto();
            invoice.sumNetto = invoice.calculatedSumNetto();
            // The invoice returned by the repository is kept, not the local one, because the
            // payments need the id of the stored invoice.
            made.append(await(invoices.createInvoice(invoice, false, false)));
        }
        const auto pay = [&](const Invoice &invoice, double sum, bool close) {
            await(invoices.addInvoicePayment(
                InvoicePayment{
                    .date = QDateTime::currentDateTime(), .sum = sum, .invoiceID = invoice.id, .paymentType = u"Bar"_s},
                close));
        };
        // The first payment covers all 119.00 and closes its invoice. The second pays 19.00
        // without closing, which leaves 119.00 - 19.00 = 100.00 open.
        pay(made[0], 119.0, true);
        pay(made[1], 19.0, false);
        await(invoices.stornoInvoice(made[2]));
    }
    QStringList column(int index) const
    {
        // Reads the display text of one column for the rows the model holds now, top to bottom, so
        // a whole column can be compared with one list.
        QStringList texts;
        const QAbstractItemModel *model = m_screen->table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, index).data().toString();
        return texts;
    }

    std::unique_ptr<InvoicesScreen> m_screen;
};

TEST_F(InvoicesScreenTest, RowsShowTheirStateAndOpenAmount)
{
    fillShop();
    openList(false);
    ASSERT_EQ(m_screen->table()->model()->rowCount(), 5);
    EXPECT_EQ(m_screen->table()->countLabel()->text(), u"Rechnungen (5)"_s);
    EXPECT_EQ(m_screen->dataColumns().size(), 8);
    // Columns: badge, date, number, customer, b2b, sum, open, edit; the badge is a widget, the chips are drawn.
    QStringList badges;
    for (int row = 0; row < 5; ++row) {
        // The badge has to be looked up with an index of the view's own model, since that is the
        // model its index widgets are attached to.
        QTableView *view = m_screen->table()->tableView();
        QWidget *badge = view->indexWidget(view->model()->index(row, 0));
        ASSERT_TRUE(badge);
        badges << badge->toolTip();
    }
    // A partly paid invoice has the same badge as an untouched one; the open amount in column 6 is
    // what tells them apart. The cancelled invoice shows nothing open although nobody paid it.
    EXPECT_EQ(badges, (QStringList{u"Bezahlt"_s, u"Offen"_s, u"Storniert"_s, u"Offen"_s, u"Offen"_s}));
    EXPECT_EQ(column(6), (QStringList{u"0,00 €"_s, u"100,00 €"_s, u"0,00 €"_s, u"119,00 €"_s, u"119,00 €"_s}));
    EXPECT_EQ(column(1).first(), formatDate(Clock::today()));
    EXPECT_TRUE(column(3).first().contains(u"Kranich"_s));
    // The last row is the business customer. Its chip is painted and leaves no widget to ask, so
    // the tooltip role of the cell is read instead.
    EXPECT_EQ(m_screen->table()->model()->index(4, 4).data(Qt::ToolTipRole).toString(), u"Geschäftskunde"_s);
}

// Statistics cards: three without a connection to the accounting service, two with one; none on a phone.
TEST_F(InvoicesScreenTest, StatisticsCardsAndTheNarrowForm)
{
    StatisticDocument figures;
    figures.openInvoices = 3;
    figures.openSum = 257.5;
    figures.sales = QList<double>(12, 0.0);
    // Sales are held as twelve months counted from zero, so March is index 2.
    figures.sales[Clock::today().month() - 1] = 1234.5;
    struct Case
    {
        const char *name;
        bool mobile;
        bool connected;
        QStringList cards;
        int columns;
        qsizetype printButtons;
    };
    const Case cases[] = {
        {"desktop", false, false, {u"Offene Rechnungen"_s, u"Offener Betrag"_s, u"Umsatz diesen Monat"_s}, 8, 1},
        {"desktop, connected", false, true, {u"Offene Rechnungen"_s, u"Offener Betrag"_s}, 8, 1},
        {"phone", true, false, {}, 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openList(c.mobile, {.connected = c.connected, .statistics = figures});
        QStringList titles;
        // The screen hands out newly built cards and the test deletes them after reading their
        // titles. The cast relies on this list holding nothing but statistics cards.
        for (QWidget *card : m_screen->statisticElements()) {
            titles << static_cast<StatisticsCard *>(card)->titleText();
            delete card;
        }
        EXPECT_EQ(titles, c.cards);
        if (!c.cards.isEmpty()) {
            // The row is as high as its cards: none is cut off at the bottom.
            QCoreApplication::processEvents();
            EXPECT_GE(m_screen->table()->statisticsRow()->parentWidget()->height(), StatisticsCard::kHeight);
        }
        EXPECT_EQ(m_screen->dataColumns().size(), c.columns);
        const QList<QWidget *> buttons = m_screen->extraAddButtons();
        EXPECT_EQ(buttons.size(), c.printButtons);
        // These buttons belong to the caller as well, so they are deleted once counted.
        qDeleteAll(buttons);
    }
    Invoice cancelled;
    cancelled.storno = QDateTime::currentDateTime();
    Invoice paid;
    paid.open = false;
    // The colour depends on the invoice passed in and not on the list, so the phone screen left
    // over from the last case serves here. A fresh invoice, neither cancelled nor closed, gets no
    // colour at all.
    EXPECT_EQ(m_screen->colorGenerator(cancelled), QColor(0xF4, 0x43, 0x36));
    EXPECT_EQ(m_screen->colorGenerator(paid), QColor(0x4C, 0xAF, 0x50));
    EXPECT_EQ(m_screen->colorGenerator(Invoice{}), std::nullopt);
}

// The editor closes: the list goes back to the first page of its search. Without the editor, a notice.
TEST_F(InvoicesScreenTest, RowsOpenTheEditorAndTheListReloadsAfterIt)
{
    fillShop();
    QList<InvoiceRouteArguments> opened;
    // Stands in for the editor: it notes its arguments and finishes at once, which the list takes
    // as the editor having been closed again, so the reload follows without any user action.
    InvoicesScreenHooks hooks{.routeToInvoice = [&opened](QWidget *, InvoiceRouteArguments arguments) -> QCoro::Task<> {
        opened.append(arguments);
        co_return;
    }};
    auto bloc = openList(false, {}, hooks);
    m_screen->table()->activateRow(1);
    settleOn(bloc);
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(opened.first().invoice);
    // The row that was activated must arrive as the invoice at the same position in the loaded
    // data; an offset between view and data would show here.
    EXPECT_EQ(opened.first().invoice->id, bloc->state().data->at(1).id);
    m_screen->table()->addButton()->click();
    settleOn(bloc);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_FALSE(opened.last().invoice) << "a new invoice";
    EXPECT_EQ(bloc->state().offset, 0);

    // Opened without hooks this time, so there is no editor to route to and activating a row must
    // lead to the notice.
    openList(false);
    m_screen->table()->activateRow(0);
    QCoreApplication::processEvents();
    bool noticed = false;
    for (const NotificationBar *bar : m_screen->window()->findChildren<NotificationBar *>())
        noticed = noticed || bar->message().contains(u"Rechnungseditor"_s);
    EXPECT_TRUE(noticed);
}

// Tapping the customer of a row opens that customer; a row without customer id ignores the tap.
TEST_F(InvoicesScreenTest, TheCustomerCellOpensTheStoredCustomer)
{
    Customer stored = customerWithMail();
    stored.id.clear();
    // The id was cleared so that the repository creates a new customer; the returned one carries
    // the id that the tap has to find again.
    stored = await(AppwriteCustomerRepository(scope()).createCustomer(stored));
    QList<CustomerRouteArguments> opened;
    InvoicesScreenHooks hooks{
        .routeToCustomer = [&opened](QWidget *, CustomerRouteArguments arguments) -> QCoro::Task<> {
            opened.append(arguments);
            co_return;
        }};
    auto bloc = openList(false, {}, hooks);
    Invoice withCustomer;
    withCustomer.customer = stored;
    withCustomer.customerId = stored.id;
    // A copy that differs in the customer id alone, so a missing tap handler can come from nothing
    // else.
    Invoice withoutId = withCustomer;
    withoutId.customerId = u""_s;

    const int customerColumn = 3;
    EXPECT_FALSE(m_screen->cellGenerator(withoutId)[customerColumn].onTap);
    const DataCell cell = m_screen->cellGenerator(withCustomer)[customerColumn];
    ASSERT_TRUE(cell.onTap);
    cell.onTap();
    // The state holder may still be idle right after the tap, before it has begun to load the
    // customer, so the wait also asks for a recorded route call.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && !opened.isEmpty(); }, 15000));
    ASSERT_TRUE(opened.first().customer);
    EXPECT_EQ(opened.first().customer->id, stored.id);
    EXPECT_EQ(bloc->state().status, InvoiceStatus::openCustomerDialog);
}

// The CSV is written before success is reported.
TEST_F(InvoicesScreenTest, TheExportIsSavedBeforeItIsReported)
{
    fillShop();
    auto bloc = openList(false);
    const QDate today = QDate::currentDate();
    bloc->add(
        invoices::PrintInvoices{.start = today.addDays(-10).startOfDay(), .end = today.startOfDay(), .csv = true});
    settleOn(bloc);
    // The folder is found by asking for the path of a made-up file and cutting off its last part:
    // "/a/b/x" becomes "/a/b".
    const QStringList files = QDir(downloadsFilePath(u"x"_s).section(u'/', 0, -2)).entryList({u"Rechnungen*.csv"_s});
    ASSERT_EQ(files.size(), 1);
    QStringList notices;
    for (const NotificationBar *bar : m_screen->window()->findChildren<NotificationBar *>())
        notices << bar->message();
    EXPECT_TRUE(notices.contains(u"Die CSV Datei wurde im Downloads Ordner gespeichert"_s))
        << notices.join(u'|').toStdString();
}

// The dialog hands the period on as picked; its end day counts whole.
TEST_F(InvoicesScreenTest, ThePeriodDialogSendsThePickedDays)
{
    auto bloc = openList(false);
    const QDateTime opened(QDate(2026, 3, 17), QTime(15, 20));
    PrintMultipleInvoices dialog(bloc, opened);
    EXPECT_EQ(dialog.startField()->date(), QDate(2026, 3, 1));
    EXPECT_EQ(dialog.endField()->date(), QDate(2026, 3, 17));
    EXPECT_EQ(dialog.startField()->minimumDate(), QDate(2023, 1, 1));
    EXPECT_EQ(dialog.startField()->maximumDate(), QDate(2100, 1, 1));
    // An untouched end field keeps the time of day, here 15:20, while a picked date below turns
    // into the start of that day.
    EXPECT_EQ(dialog.request(false).end, opened) << "left as it opened, the end is the opening moment";

    dialog.endField()->setDate(QDate(2026, 3, 10));
    dialog.stornoSwitch()->setChecked(true);
    const invoices::PrintInvoices csv = dialog.request(true);
    // The shop's days, whatever zone the computer keeps.
    EXPECT_EQ(csv.start, Clock::startOfDay(QDate(2026, 3, 1)));
    EXPECT_EQ(csv.end, Clock::startOfDay(QDate(2026, 3, 10)));
    // The request carries 10 March 00:00; widening it to 23:59:59.999 is a separate step, which
    // keeps invoices written during the last day inside the period.
    EXPECT_EQ(endOfPeriodDay(csv.end), QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 999), Clock::timeZone()));
    EXPECT_TRUE(csv.includeStorno);
    EXPECT_FALSE(csv.onLetterPaper);
    EXPECT_TRUE(csv.csv);

    bool closed = false;
    QObject::connect(&dialog, &PrintMultipleInvoices::done, [&] { closed = true; });
    dialog.csvButton()->click();
    // Checked without turning the event loop, so the dialog has to report that it is done within
    // the click itself.
    EXPECT_TRUE(closed);
    settleOn(bloc);
    // The shop was never filled, so the message about an empty period proves that the click really
    // sent the request to the state holder.
    EXPECT_EQ(bloc->state().message,
              u"Fehler beim Erstellen der PDF (Keine Rechnungen in dem angeforderten Zeitraum)"_s);
}

// Pictures of the list for the record, light and dark, wide and narrow, when a folder is named.
TEST_F(InvoicesScreenTest, Screenshots)
{
    fillShop();
    StatisticDocument figures;
    figures.openInvoices = 3;
    figures.openSum = 338.0;
    figures.sales = QList<double>(12, 119.0);
    const QString folder = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
    for (const bool dark : {false, true}) {
        for (const int width : {1600, 700}) {
            // The theme is applied before the screen is built, so its widgets are created under
            // the colours that the picture shows.
            applyTheme(schemeFor({}, dark));
            openList(width < 800, {.statistics = figures});
            // openList leaves every screen 1600 wide, so the narrow form needs its width set
            // afterwards. At 700 the check on the picture also fails if the page's minimum width
            // does not allow that size.
            m_screen->resize(width, 900);
            QCoreApplication::processEvents();
            const QImage shot = m_screen->grab().toImage();
            ASSERT_EQ(shot.width(), width);
            // Without a folder the four pictures are still rendered and measured, just not stored.
            // A stored one is named like invoice-list-dark-700.png.
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                ASSERT_TRUE(
                    shot.save(u"%1/invoice-list-%2-%3.png"_s.arg(folder, dark ? u"dark"_s : u"light"_s).arg(width)));
            }
        }
    }
}

} // namespace
} // namespace corvalind
