// The estimate list and editor against the local server: the estimates the job has stored decide the version
// a new one shows and is saved with, the price range of each row, the invoice made from an estimate and the
// printed estimate.
#include "components/custom_text_field.h"
#include "components/price_box.h"
#include "core/utils/app_paths.h"
#include "features/job_editor/dialogs/kva/kva_dialog.h"
#include "features/job_editor/dialogs/kva/kva_selection_dialog.h"
#include "features/job_editor/dialogs/kva/kva_status_dialog.h"
#include "kva_dialog_fixture.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "support/catalogue_fixture.h"
#include "support/recording_launcher.h"

#include <QFile>
#include <QLabel>
#include <QToolButton>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::insideDialog;
using testing::press;
using testing::RecordingLauncher;
using testing::shownNotices;
using testing::topContent;
using testing::topDialog;
using testing::waitUntil;

// Estimates are stored through the repository on the test server, then the list dialog is opened
// as a task and operated with clicks until awaiting the task gives its result. openedList has to
// come before a click on a row, because the rows appear only after the read. From the list the
// path leads into the editor, whose outcome can close the list as well, or into the invoice step,
// which leaves it open. The result's pending estimate is doubly optional: no outer value means
// nothing to change, an outer value without an inner one means the pending estimate is to be
// cleared.
Kva estimate(qint64 version, StatusType type, double price)
{
    Kva kva;
    kva.jobId = u"job-7"_s;
    kva.customerId = u"cust-7"_s;
    kva.jobNumber = u"1007"_s;
    kva.kvaPrice = price;
    kva.kvaDescription = u"Display tauschen"_s;
    // The text follows the type, so that a row never shows the asked wording for an answered
    // estimate.
    kva.status = type == StatusType::kvaAsked ? u"KVA angelegt"_s : u"Beantwortet"_s;
    kva.statusType = type;
    kva.version = version;
    kva.date = QDateTime(QDate(2025, 2, 3), QTime(10, 15), Qt::UTC);
    return kva;
}

// Holds the job, the customer and the window that the dialogs are opened over. The base class
// supplies the server and the scope the repositories are built with.
class KvaListAgainstServer : public testing::CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        m_kvas = std::make_shared<AppwriteKvaRepository>(scope());
        m_host.resize(1000, 800);
        m_host.show();
        // Mouse clicks need a window that is really on screen, so the setup stops here if the host
        // does not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        m_job.id = u"job-7"_s;
        m_job.number = u"1007"_s;
        m_customer.id = u"cust-7"_s;
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its dialogs open. They are rejected from the
        // top down; the events are processed each time so that the closed dialog can give way to
        // the one beneath it before the next round asks for the active one.
        while (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            open->reject();
            QApplication::processEvents();
        }
        // The repository is released while the base fixture it was built from is still set up.
        m_kvas.reset();
        CatalogueTest::TearDown();
    }

    // The inputs with the invoice step of the job's figures, taking the step's arguments where it would open the
    // invoice editor.
    KVASelectionDialogInputs withInvoiceStep(KVASelectionDialogInputs inputs,
                                             std::optional<InvoiceRouteArguments> &routed) const
    {
        inputs.invoiceFigures = std::make_shared<AppwriteJobInvoiceFigures>(scope());
        // Only a reference to the caller's variable is held, so that variable must live until the
        // dialog is finished. The arguments come by value, since a coroutine may not rely on a
        // caller's temporary.
        inputs.routeToInvoice = [&routed](QWidget *, InvoiceRouteArguments arguments) -> QCoro::Task<> {
            routed = std::move(arguments);
            co_return;
        };
        return inputs;
    }

    // These inputs carry no invoice step; a test that needs one passes them through
    // withInvoiceStep, which works on its own copy and leaves the caller's inputs as they were.
    KVASelectionDialogInputs listInputs() const
    {
        KVASelectionDialogInputs inputs;
        inputs.editor.job = m_job;
        inputs.editor.customer = m_customer;
        inputs.editor.kvaStatus = Status{.name = u"KVA angelegt"_s, .type = StatusType::kvaAsked};
        inputs.kvaRepository = m_kvas;
        return inputs;
    }
    // The list on top, once it has read the stored estimates and shows their rows inside the dialog: the panel
    // grows to rows made after the read by events still queued, and a click sent to a row before that lands, as
    // the window reckons, outside the dialog, which closes it.
    KVASelectionDialog *openedList()
    {
        auto *list = topContent<KVASelectionDialog>();
        if (list) {
            EXPECT_TRUE(waitUntil([list] {
                // Looks at the last row because it is the lowest and the last to fit as the panel
                // grows. The check for zero rows comes first, as there would be no last row to ask
                // for.
                return !list->busy() && (list->rowCount() == 0 || insideDialog(list->row(list->rowCount() - 1)));
            }));
        }
        return list;
    }
    static QString rowText(KVASelectionDialog *list, int row, const QString &name)
    {
        // A row without such a label gives an empty text, so the comparison fails with a readable
        // message instead of a crash.
        auto *label = list->row(row)->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    std::shared_ptr<AppwriteKvaRepository> m_kvas;
    QWidget m_host;
    Job m_job;
    Customer m_customer;
};

TEST_F(KvaListAgainstServer, VersionShownAgainstVersionStored)
{
    // Versions 0 and 1, both answered: one accepted and one declined. An unanswered one would
    // disable the button for a new estimate.
    await(m_kvas->createKva(estimate(0, StatusType::kvaAccepted, 60)));
    await(m_kvas->createKva(estimate(1, StatusType::kvaDeclinedReturn, 80)));

    auto task = showKVASelectionDialog(&m_host, listInputs());
    KVASelectionDialog *list = openedList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(rowText(list, 0, u"version"_s), u"Version 2"_s) << "newest first, counted from 1";
    EXPECT_EQ(rowText(list, 1, u"version"_s), u"Version 1"_s);
    EXPECT_EQ(list->row(0)->findChild<QLabel *>(u"status"_s)->toolTip(), u"Kein Grund angegeben"_s);
    EXPECT_TRUE(list->newButton()->isEnabled()) << "every stored estimate is answered";
    EXPECT_EQ(list->newButton()->toolTip(), u"Neuen Kostenvoranschlag erstellen"_s);

    // Kept before the click, while the list is still the top dialog. The lookup of the editor
    // needs the list's window, and once the editor is open topDialog would no longer return it.
    DialogWindow *listWindow = topDialog();
    QTest::mouseClick(list->newButton(), Qt::LeftButton);
    auto *editor = topContent<KVADialog>(listWindow);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->versionLabel()->text(), u"Version: 3"_s);
    QTest::keyClicks(editor->priceField()->input(), u"99,9"_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // Saving does not finish at once: a question about the job's status opens over the editor. Its
    // adjust button both confirms the save and sets changeToKvaStatus in the result.
    auto *question = topContent<KVAStatusDialog>(qobject_cast<DialogWindow *>(editor->window()));
    ASSERT_NE(question, nullptr);
    press(question, u"adjustButton"_s);

    const KVASelectionDialogResult result = await(std::move(task));
    EXPECT_TRUE(result.accepted) << "a saved estimate closes the list for the job to be saved";
    EXPECT_TRUE(result.changeToKvaStatus);
    // Both layers are checked before the double dereference below: the outer one says that
    // something changed, the inner one holds the new estimate.
    ASSERT_TRUE(result.pending.has_value() && result.pending->has_value());
    const Kva pending = **result.pending;
    // With 0 and 1 stored the next version is 2, while the editor's label showed the same estimate
    // as version 3.
    EXPECT_EQ(pending.version, 2) << "stored counting from 0";
    // The missing id shows that the dialog stored nothing itself; the estimate is only handed back
    // for the job's save.
    EXPECT_FALSE(pending.id.has_value());
    EXPECT_DOUBLE_EQ(pending.kvaPrice, 99.9);

    // Stored as the job's save would store it, it heads the list and blocks a new estimate until answered.
    const Kva stored = await(m_kvas->createKva(pending));
    auto again = showKVASelectionDialog(&m_host, listInputs());
    list = openedList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(rowText(list, 0, u"version"_s), u"Version 3"_s);
    EXPECT_EQ(list->row(0)->findChild<PriceBox *>(u"firstPrice"_s)->toolTip(), u"KVA Preis"_s);
    EXPECT_FALSE(list->newButton()->isEnabled());
    EXPECT_EQ(list->newButton()->toolTip(), u"Nur verfügbar wenn alle\nbisherigen KVAs beantwortet sind"_s);

    listWindow = topDialog();
    QTest::mouseClick(list->row(0), Qt::LeftButton);
    editor = topContent<KVADialog>(listWindow);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->versionLabel()->text(), u"Version: 3"_s) << "an existing estimate shows its own version";
    // Builds what a save would produce, without pressing the button. The version must stay 2 here,
    // although a new estimate would now get 3.
    const Kva rebuilt = editor->builtKva();
    EXPECT_EQ(rebuilt.version, 2);
    EXPECT_EQ(rebuilt.id, stored.id) << "saving updates the stored estimate";
    press(editor, u"closeButton"_s);
    EXPECT_TRUE(waitUntil([list] { return topContent<KVASelectionDialog>() == list; }))
        << "closing the editor leaves the list open";
    press(list, u"closeButton"_s);
    const KVASelectionDialogResult closed = await(std::move(again));
    EXPECT_FALSE(closed.accepted);
    EXPECT_FALSE(closed.pending.has_value()) << "opening a stored estimate and closing it changes nothing";
}

TEST_F(KvaListAgainstServer, RowsShowTheRangeWhileAskedAndPendingComesFirst)
{
    // The 999 is the simple price. It must not turn up in the row, because an estimate with groups
    // shows a range calculated from its positions.
    Kva groups = estimate(0, StatusType::kvaAsked, 999);
    auto group = [](std::initializer_list<double> prices) {
        KvaGroup positions;
        for (const double price : prices)
            positions.append({u"Option"_s, price, std::nullopt, false});
        return positions;
    };
    // Within a group the customer picks one position. The lowest price takes the cheapest of each
    // required group and no optional one: 10 + 5 = 15. The highest takes the dearest of every
    // group, optional ones included: 20 + 5 + 7 = 32.
    groups.requiredPositions = {group({10, 20}), group({5})};
    groups.optionalPositions = {group({7, 3})};
    await(m_kvas->createKva(groups));
    KVASelectionDialogInputs inputs = listInputs();
    // This one exists only in the inputs and is never stored, so the list has to merge it with
    // what the server returns.
    Kva pending = estimate(1, StatusType::kvaAsked, 50);
    pending.kvaDescription = u"noch nicht gespeichert"_s;
    inputs.editor.pending = pending;

    auto task = showKVASelectionDialog(&m_host, inputs);
    KVASelectionDialog *list = openedList();
    ASSERT_NE(list, nullptr);
    // One stored estimate plus the pending one. The pending one takes row 0, which moves the
    // stored one with the groups to row 1.
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(rowText(list, 0, u"description"_s), u"noch nicht gespeichert"_s);
    EXPECT_FALSE(list->newButton()->isEnabled()) << "an estimate is already pending";
    auto *first = list->row(1)->findChild<PriceBox *>(u"firstPrice"_s);
    auto *top = list->row(1)->findChild<PriceBox *>(u"topPrice"_s);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(first->text(), u"15,00 €"_s);
    EXPECT_EQ(first->toolTip(), u"Minimaler Preis"_s);
    EXPECT_EQ(top->text(), u"32,00 €"_s);
    EXPECT_EQ(top->toolTip(), u"Maximaler Preis"_s);

    // Discarding the pending estimate in the editor closes the list with the pending estimate cleared.
    DialogWindow *listWindow = topDialog();
    QTest::mouseClick(list->row(0), Qt::LeftButton);
    auto *editor = topContent<KVADialog>(listWindow);
    ASSERT_NE(editor, nullptr);
    press(editor->buttonRow(), u"discardButton"_s);
    // One await is enough for both dialogs: discarding in the editor also finishes the list.
    const KVASelectionDialogResult result = await(std::move(task));
    EXPECT_TRUE(result.accepted);
    // The outer value is present and the inner one is not, which tells the caller to drop its
    // pending estimate. A missing outer value would leave that estimate in place.
    ASSERT_TRUE(result.pending.has_value());
    EXPECT_FALSE(result.pending->has_value());
}

TEST_F(KvaListAgainstServer, ClosingANewEstimateLeavesTheListOpenWithNothingPending)
{
    auto task = showKVASelectionDialog(&m_host, listInputs());
    KVASelectionDialog *list = openedList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), 0);
    ASSERT_TRUE(list->newButton()->isEnabled()) << "a job without estimates may start one";
    DialogWindow *listWindow = topDialog();
    QTest::mouseClick(list->newButton(), Qt::LeftButton);
    auto *editor = topContent<KVADialog>(listWindow);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->versionLabel()->text(), u"Version: 1"_s);
    press(editor, u"closeButton"_s);
    // The editor's closing is handled by events, so the list is awaited as the top dialog before
    // its own close button is pressed.
    EXPECT_TRUE(waitUntil([list] { return topContent<KVASelectionDialog>() == list; }));
    // Checked before the list is closed, as the task would count as finished afterwards in either
    // case.
    EXPECT_FALSE(task.isReady()) << "the list stays open";
    press(list, u"closeButton"_s);
    const KVASelectionDialogResult result = await(std::move(task));
    EXPECT_FALSE(result.accepted);
    // Differs from looking at a stored estimate, which leaves the outer value empty. Here a new
    // estimate was begun and abandoned, so the result says "cleared" even though the list was not
    // accepted.
    ASSERT_TRUE(result.pending.has_value()) << "the editor is told to clear its pending estimate";
    EXPECT_FALSE(result.pending->has_value());
}

TEST_F(KvaListAgainstServer, InvoiceFromAnEstimateOpensTheInvoiceEditorAndKeepsTheList)
{
    // Accepted, since an unanswered estimate gives no invoice, and net, which has to reach the
    // invoice as its business flag.
    Kva net = estimate(0, StatusType::kvaAccepted, 120);
    net.kvaNetto = true;
    await(m_kvas->createKva(net));
    std::optional<InvoiceRouteArguments> routed;
    KVASelectionDialogInputs inputs = listInputs();
    auto task = showKVASelectionDialog(&m_host, withInvoiceStep(inputs, routed));
    KVASelectionDialog *list = openedList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 1);
    // A job without a device gives no positions: the list says why and opens nothing.
    press(list->row(0), u"invoiceButton"_s);
    EXPECT_TRUE(waitUntil([] { return shownNotices().contains(u"Fehler: Auftrag 1007 hat kein Gerät"_s); }));
    // The list is closed only once the failed step has ended and it is no longer busy.
    EXPECT_TRUE(waitUntil([list] { return !list->busy(); }));
    EXPECT_FALSE(routed.has_value());
    press(list, u"closeButton"_s);
    await(std::move(task));

    Device device;
    device.group = u"Smartphone"_s;
    device.manufacturer = u"Fernwerk"_s;
    device.modell = u"F7"_s;
    // Set on the shared inputs, so this opening and the last one below both have a device; only
    // the first opening ran without.
    inputs.editor.job.deviceID = await(AppwriteDeviceRepository(scope()).createDevice(device)).id;
    task = showKVASelectionDialog(&m_host, withInvoiceStep(inputs, routed));
    list = openedList();
    ASSERT_NE(list, nullptr);
    press(list->row(0), u"invoiceButton"_s);
    // The step reads the device before it routes, so the arguments arrive some time after the
    // click. The ASSERT guards the dereferences that follow.
    ASSERT_TRUE(waitUntil([&routed] { return routed.has_value(); }));
    EXPECT_EQ(routed->b2b, std::optional<bool>(true)) << "a net estimate becomes a business invoice";
    ASSERT_EQ(routed->jobs.size(), 1);
    EXPECT_EQ(routed->jobs.first().id, u"job-7"_s);
    EXPECT_EQ(routed->customer->id, u"cust-7"_s);
    ASSERT_TRUE(routed->invoicePositions.has_value());
    ASSERT_EQ(routed->invoicePositions->size(), 1);
    // Manufacturer and model reach the position's name joined by a blank, which ties the invoice
    // line to the device created above.
    EXPECT_TRUE(routed->invoicePositions->first().name.value_or(QString()).contains(u"Fernwerk F7"_s));
    EXPECT_TRUE(waitUntil([list] { return !list->busy(); }));
    EXPECT_EQ(topContent<KVASelectionDialog>(), list) << "the list stays open";

    // Without an invoice editor in the application the list says so and stays.
    press(list, u"closeButton"_s);
    await(std::move(task));
    inputs.routeToInvoice = {};
    // Passed without withInvoiceStep, so neither the route nor the job's figures are set this
    // time. The press must not close the list or fail on the empty callback.
    auto second = showKVASelectionDialog(&m_host, inputs);
    list = openedList();
    ASSERT_NE(list, nullptr);
    press(list->row(0), u"invoiceButton"_s);
    EXPECT_EQ(topContent<KVASelectionDialog>(), list);
    press(topDialog(), u"closeButton"_s);
    EXPECT_FALSE(await(std::move(second)).accepted);
}

TEST_F(KvaListAgainstServer, AnUnansweredEstimateSaysWhyItGivesNoInvoice)
{
    await(m_kvas->createKva(estimate(0, StatusType::kvaAsked, 120)));
    // The job gets a device so that the missing-device message cannot be the reason for the
    // refusal; the unanswered status is then the only obstacle left.
    Device device;
    device.group = u"Smartphone"_s;
    device.manufacturer = u"Fernwerk"_s;
    device.modell = u"F7"_s;
    KVASelectionDialogInputs inputs = listInputs();
    inputs.editor.job.deviceID = await(AppwriteDeviceRepository(scope()).createDevice(device)).id;
    std::optional<InvoiceRouteArguments> routed;
    auto task = showKVASelectionDialog(&m_host, withInvoiceStep(inputs, routed));
    KVASelectionDialog *list = openedList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 1);
    press(list->row(0), u"invoiceButton"_s);
    EXPECT_TRUE(waitUntil([] {
        return shownNotices().contains(u"Fehler: Der Kostenvoranschlag ist noch nicht beantwortet: Eine Rechnung lässt "
                                       u"sich erst erstellen, wenn der Kunde ihn angenommen oder abgelehnt hat."_s);
    })) << shownNotices().join(u" | "_s).toStdString();
    EXPECT_TRUE(waitUntil([list] { return !list->busy(); }));
    // The notice alone would not prove a refusal, so the route must have stayed unused after the
    // step has ended.
    EXPECT_FALSE(routed.has_value());
    EXPECT_EQ(topContent<KVASelectionDialog>(), list) << "the list stays open";
    press(list, u"closeButton"_s);
    await(std::move(task));
}

TEST_F(KvaListAgainstServer, AnUnreachableBackendKeepsTheEstimatesTheEditorHolds)
{
    appwrite::ClientSettings settings;
    settings.endpoint = u"http://127.0.0.1:1/v1"_s; // nothing listens there
    settings.projectId = server().projectId();
    // Declared before the repository and the task, so the client outlives the read that is made
    // through it.
    appwrite::Client offline(settings);
    KVASelectionDialogInputs inputs = listInputs();
    inputs.kvaRepository = std::make_shared<AppwriteKvaRepository>(scopeOf(offline));
    // The job's own copy of its estimates is what the list can fall back on. Nothing was stored on
    // the server, so a row can only come from here.
    inputs.editor.job.kvaData = QList<Kva>{estimate(0, StatusType::kvaAsked, 80)};

    auto task = showKVASelectionDialog(&m_host, inputs);
    KVASelectionDialog *list = openedList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(shownNotices().contains(u"Fehler: Die Kostenvoranschläge konnten nicht geladen werden"_s));
    ASSERT_EQ(list->rowCount(), 1) << "the estimates the editor loaded stay in the list";
    // The rule for new estimates also applies to the fallback: the one kept row is still
    // unanswered, so the button stays disabled.
    EXPECT_FALSE(list->newButton()->isEnabled());
    press(list, u"closeButton"_s);
    EXPECT_FALSE(await(std::move(task)).accepted);
}

TEST_F(KvaListAgainstServer, PrintsTheStoredEstimateIntoTheDownloadsFolder)
{
    ScopedAppPaths paths;
    const Kva stored = await(m_kvas->createKva(estimate(0, StatusType::kvaAsked, 80)));
    // Records what would be opened, so no viewer starts and the path of each printed file can be
    // read back.
    auto launcher = std::make_shared<RecordingLauncher>();
    KVADialogInputs inputs;
    inputs.kva = stored;
    inputs.job = m_job;
    inputs.customer = m_customer;
    inputs.storeRepository = std::make_shared<AppwriteStoreRepository>(scope());
    inputs.launcher = launcher;

    auto task = showKVADialog(&m_host, inputs);
    DialogWindow *window = topDialog();
    ASSERT_NE(window, nullptr);
    // Both print layouts go through the same steps in one open editor; printing does not close it.
    for (const char *button : {"printButton", "letterPrintButton"}) {
        SCOPED_TRACE(button);
        // The launcher keeps the paths of both rounds. Without this count the second round would
        // find the first file and pass without waiting for its own.
        const qsizetype before = launcher->opened.size();
        press(window, QString::fromLatin1(button));
        ASSERT_TRUE(waitUntil([&] { return launcher->opened.size() > before; }));
        const QString path = launcher->opened.last();
        EXPECT_TRUE(path.startsWith(AppPaths::downloads()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Each PDF begins with this signature, so the check tells a real document from an empty or
        // otherwise wrong file without depending on the layout.
        EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    }
    // Escape ends the editor without a save. The result is not accepted, although two prints were
    // made before.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(await(std::move(task)).accepted());
}

} // namespace
} // namespace corvalind
