// Product details against the local server, offscreen: a product's pieces in stock and used (with the job they
// went into), the search, a delivery opened by one of its pieces, a piece that names no delivery, the product
// editor, which keeps the links of devices it could not load and changes nothing when cancelled, and the delete
// buttons of a piece and of the product, each asking first.
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "features/inventory/blocs/part_details_bloc.h"
#include "features/inventory/dialogs/part_form.h"
#include "features/inventory/inventory_fixture.h"
#include "features/inventory/screens/part_details_screen.h"
#include "pdf_api/pdf_api.h"
#include "support/qt_printers.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Each test stores its products through the base fixture, builds the page with open(), then either
// sends events straight to m_bloc or works the widgets, and checks the bloc's state, the table and
// the server. The page and the test share one bloc, so both see the same loads.
class PartDetailsTest : public InventoryTest
{
protected:
    // The page goes first because it works on the bloc, then the bloc is closed and released, and
    // the base fixture comes last because the bloc was built on its m_devices and m_parts.
    void TearDown() override
    {
        m_screen.reset();
        // A test that stopped before building a page has no bloc to close.
        if (m_bloc)
            m_bloc->close();
        m_bloc.reset();
        InventoryTest::TearDown();
    }

    // Builds bloc and page, queues the one load that fits the setup and returns once it has ended.
    // With delivery set the bloc first has to find the delivery note; otherwise it lists the
    // product's pieces directly. The returned page lives until TearDown().
    PartDetailsScreen &open(PartDetailsSetup setup)
    {
        // Read now because setup is moved into the bloc on the next line.
        const bool delivery = setup.delivery;
        m_bloc = std::make_shared<PartDetailsBloc>(m_devices, m_parts, std::move(setup),
                                                   pdf::PDFApi::generatePartLabelPdf);
        m_screen = std::make_unique<PartDetailsScreen>(m_bloc, PartDetailsScreenHooks{});
        m_screen->resize(1300, 900);
        m_screen->show();
        if (delivery)
            m_bloc->add(part_details::InitializedDeliveryNote{});
        else
            m_bloc->add(part_details::LoadIndividualParts{});
        settle();
        return *m_screen;
    }

    // Waits until the bloc has no work left. A time-out marks the test as failed but lets it run
    // on, so the assertions that follow still report the state reached. Read the result before
    // sending the next event; a test that needs older values later must copy them.
    const PartDetailsState &settle()
    {
        EXPECT_TRUE(waitUntil([&] { return m_bloc->isIdle(); }));
        return m_bloc->state();
    }

    const PartDetailsState &send(PartDetailsEvent event)
    {
        m_bloc->add(std::move(event));
        return settle();
    }

    // Read afresh on each call, since the columns change with the view: "Genutzt in" is missing
    // for pieces in stock and present for used ones.
    QStringList headings() const
    {
        QStringList list;
        for (int i = 0; i < m_screen->table()->columnCount(); ++i)
            list << m_screen->table()->horizontalHeaderItem(i)->text();
        return list;
    }

    // Finds the column by its heading, so tests don't depend on column positions that differ
    // between views. The heading must be in the table: for an unknown one indexOf() gives -1 and
    // there is no item to read.
    QString cellText(int row, const QString &heading) const
    {
        return m_screen->table()->item(row, int(headings().indexOf(heading)))->text();
    }

    // Three pieces of a battery, one of them used on job 1042.
    DeliveryResult batteryWithOneUsed()
    {
        // The result was taken before the third piece is used, so callers may rely on its ids and
        // codes, but not on it to show the job. Pieces 0 and 1 stay in stock.
        DeliveryResult battery = delivered(product(u"A-1"_s, u"Akku"_s), 3, u"LS-5"_s);
        await(m_parts->useParts({battery.pieces[2].id},
                                {.jobTarget = true, .targetId = u"job-1"_s, .targetNumber = u"1042"_s}));
        return battery;
    }

    // Clicks the piece table's cell as a mouse would.
    void clickCell(PartDetailsScreen &screen, int row, int column)
    {
        // visualRect() answers in viewport coordinates, so the click must go to the viewport and
        // not to the table itself. The cell has to be scrolled into view.
        QTableWidget *table = screen.table();
        const QRect cell = table->visualRect(table->model()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Answers the delete question that the page asked: "Löschen" or "Abbrechen".
    static void answerDelete(bool confirm)
    {
        // The dialog may be deleted when it closes, so it is held by a QPointer; gone and merely
        // hidden both count as answered.
        QPointer<DialogWindow> window = openDialog();
        // A failed ASSERT leaves only this helper; the calling test goes on, already marked as
        // failed.
        ASSERT_NE(window, nullptr);
        QTest::mouseClick(window->findChild<QWidget *>(confirm ? u"deleteButton"_s : u"cancelButton"_s),
                          Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }));
    }

    // Asks the server and not the page's bloc, so it also works after the page has closed. The
    // numbers keep the order of the server's list, which the comparisons rely on.
    QStringList storedNumbers()
    {
        QStringList numbers;
        for (const Part &part : await(m_parts->listAllParts()))
            numbers << part.partNumber;
        return numbers;
    }

    std::shared_ptr<PartDetailsBloc> m_bloc;
    // Stays empty in the test that gives its page to a PageStack instead.
    std::unique_ptr<PartDetailsScreen> m_screen;
};

TEST_F(PartDetailsTest, AProductShowsItsPiecesInStockAndThoseUsedWithTheirJob)
{
    const DeliveryResult battery = batteryWithOneUsed();
    open({.taxes = m_taxes, .part = battery.parts.first()});
    const PartDetailsState &stock = m_bloc->state();
    // documentCount covers the view shown, here the two pieces in stock; totalCount takes in the
    // used one as well, 2 + 1 = 3.
    EXPECT_EQ(stock.documentCount, 2);
    EXPECT_EQ(stock.totalCount, 3);
    ASSERT_EQ(m_screen->table()->rowCount(), 2);
    EXPECT_FALSE(headings().contains(u"Genutzt in"_s));
    EXPECT_EQ(cellText(0, u"Lieferscheinnummer"_s), u"LS-5"_s);
    EXPECT_EQ(m_screen->pageLabel()->text(), u"1 / 1"_s);

    // The switch turns the same page to the used pieces: one row, the third piece, with the number
    // of its job.
    const PartDetailsState &used = send(part_details::SwitchArchive{});
    EXPECT_TRUE(used.archive);
    ASSERT_EQ(m_screen->table()->rowCount(), 1);
    EXPECT_EQ(cellText(0, u"Produkt-ID"_s), battery.pieces[2].shortCode);
    EXPECT_EQ(cellText(0, u"Genutzt in"_s), u"1042"_s);

    // The search counts only matching pieces; the archive switch keeps it.
    const PartDetailsState &found = send(part_details::LoadIndividualParts{.query = battery.pieces[0].shortCode});
    EXPECT_EQ(found.documentCount, 0) << "the piece searched for is in stock, not used";
    EXPECT_EQ(found.totalCount, 1);
    // No query is sent with the switch. One piece instead of two in stock shows that the search
    // still applies.
    const PartDetailsState &back = send(part_details::SwitchArchive{});
    EXPECT_EQ(back.documentCount, 1);
    EXPECT_EQ(back.query, battery.pieces[0].shortCode);
}

TEST_F(PartDetailsTest, APieceOpensItsWholeDelivery)
{
    // Six pieces get stored: three batteries and one cover on LS-5, two others on LS-6. Opening by
    // the cover's piece must find LS-5 and list 3 + 1 = 4, used battery included, and leave LS-6
    // out.
    const DeliveryResult battery = batteryWithOneUsed();
    const DeliveryResult cover = delivered(product(u"C-1"_s, u"Cover"_s), 1, u"LS-5"_s);
    delivered(product(u"X-1"_s, u"Anderes"_s), 2, u"LS-6"_s);
    // Neither the note number nor the tax rates are given, so the bloc has to look up both by
    // itself.
    open({.delivery = true, .individualPartId = cover.pieces.first().id});
    const PartDetailsState &state = m_bloc->state();
    EXPECT_EQ(state.status, PartDetailsStatus::loaded);
    EXPECT_EQ(state.deliveryNoteNumber, u"LS-5"_s);
    EXPECT_EQ(state.taxes.size(), 2) << "listed when none were given";
    EXPECT_EQ(state.documentCount, 4);
    ASSERT_EQ(m_screen->table()->rowCount(), 4);
    // The names are counted and not compared row by row, because the order of the rows is not what
    // this test fixes.
    QStringList names;
    for (int row = 0; row < 4; ++row)
        names << cellText(row, u"Produktbezeichnung"_s);
    EXPECT_EQ(names.count(u"Akku"_s), 3);
    EXPECT_EQ(names.count(u"Cover"_s), 1);
    EXPECT_TRUE(headings().contains(u"Genutzt in"_s));

    // A label for one piece of the delivery.
    const PartDetailsState &printed = send(part_details::GeneratePartLabelPdf{{state.individualParts->first()}});
    EXPECT_EQ(printed.status, PartDetailsStatus::loaded);
}

TEST_F(PartDetailsTest, APieceWithoutDeliveryEndsInAFailure)
{
    // With no note number in the setup, the bloc can only get it through the piece, and this id
    // belongs to none.
    open({.taxes = m_taxes, .delivery = true, .individualPartId = u"gibt-es-nicht"_s});
    const PartDetailsState &state = m_bloc->state();
    EXPECT_EQ(state.status, PartDetailsStatus::error);
    ASSERT_TRUE(state.message);
    // Only the fixed start is compared; what follows the bracket is the cause and may vary.
    EXPECT_TRUE(state.message->startsWith(u"Fehler beim Laden der Lieferschein-Nummer ("_s));
}

// Pieces booked without a delivery note share no delivery: one of them never shows the others as its delivery.
TEST_F(PartDetailsTest, APieceBookedWithoutANoteShowsNoDelivery)
{
    // Both deliveries carry the same empty note number. A search by that number would list the two
    // covers beside the battery, so the page must stop with a message before listing anything.
    const DeliveryResult noteless = delivered(product(u"A-1"_s, u"Akku"_s), 1, QString());
    delivered(product(u"C-1"_s, u"Cover"_s), 2, QString());
    open({.taxes = m_taxes, .delivery = true, .individualPartId = noteless.pieces.first().id});
    const PartDetailsState &state = m_bloc->state();
    EXPECT_EQ(state.status, PartDetailsStatus::error);
    EXPECT_EQ(state.message, QString::fromUtf16(kWithoutDeliveryNote));
    EXPECT_FALSE(state.individualParts) << "no other piece is listed";
}

TEST_F(PartDetailsTest, TheEditorKeepsLinksOfDevicesItCouldNotLoad)
{
    const Device phone = device(u"Muster"_s, u"X 200"_s);
    const Device tablet = device(u"Muster"_s, u"Tab 9"_s);
    Part part = product(u"A-1"_s, u"Akku"_s);
    part.devices = {phone.id, tablet.id};
    // The links are stored while both devices exist; deleting the tablet afterwards leaves its id
    // in the product.
    const Part stored = delivered(part, 1).parts.first();
    // The tablet is gone from the catalogue: the details cannot load it.
    await(m_devices->deleteDevice(tablet));
    open({.taxes = m_taxes, .part = stored});
    ASSERT_TRUE(m_bloc->state().devices);
    // Two devices are linked and one is loaded, which is the gap the editor must not turn into a
    // lost link.
    ASSERT_EQ(m_bloc->state().devices->size(), 1);

    // A cancelled dialog changes nothing.
    const PartDetailsState before = m_bloc->stateSnapshot();
    m_screen->editPart();
    DialogWindow *window = openDialog();
    ASSERT_NE(window, nullptr);
    window->reject();
    settle();
    EXPECT_EQ(m_bloc->state().devices, before.devices);
    EXPECT_EQ(m_bloc->state().part, before.part);

    // Saved, the product keeps both links.
    m_screen->editPart();
    // Looked up again, since the second editPart() opens a dialog of its own and the rejected one
    // may be gone.
    window = openDialog();
    ASSERT_NE(window, nullptr);
    auto *form = window->findChild<PartForm *>(u"partForm"_s);
    ASSERT_NE(form, nullptr);
    // The form knows only the phone. The tablet's id therefore has to be added back from the
    // product when the form's choice is saved.
    EXPECT_EQ(form->chosenDevices().size(), 1);
    // A changed storage place marks the saved product, so the waits below can tell it from the one
    // loaded before.
    form->field(u"Lager"_s)->setText(u"Fach 3"_s);
    QPointer<DialogWindow> shown(window);
    window->findChild<ContainerIconButton *>(u"submit"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); })) << "the form passed its checks";
    // The page sends the edit once the dialog has finished.
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().part->storage == u"Fach 3"_s; }));
    // The new storage place may show in the state while the bloc is still busy, so the rest of its
    // work ends before status and server are read.
    settle();
    ASSERT_NE(m_bloc->state().status, PartDetailsStatus::error)
        << m_bloc->state().message.value_or(QString()).toStdString();
    ASSERT_TRUE(m_bloc->state().part);
    EXPECT_EQ(m_bloc->state().part->devices, (QStringList{phone.id, tablet.id}));
    // Read back from the server, because the state alone would not prove that the edit was
    // written.
    const Part written = await(m_parts->listPartsById({stored.id})).first();
    EXPECT_EQ(written.storage, u"Fach 3"_s) << "the product was saved";
    EXPECT_EQ(written.devices, (QStringList{phone.id, tablet.id}));
}

// "Kein Steuersatz" chosen in the editor is saved: the product loses its rate instead of keeping 19 %.
TEST_F(PartDetailsTest, NoTaxRateChosenInTheEditorIsSaved)
{
    Part part = product(u"S-1"_s, u"Schutzglas"_s);
    part.tax = m_taxes.first();
    const Part stored = delivered(part, 1).parts.first();
    // Fetches the product's rate from the server at each call, so the same check serves before and
    // after the edit.
    const auto storedTax = [&] {
        for (const Part &found : await(m_parts->queryParts(u"S-1"_s, {.taxes = m_taxes})).second)
            if (found.id == stored.id)
                return found.tax;
        // A product that was not found gives a made-up rate and not an empty one; otherwise a
        // missing product would pass for one without a rate.
        return std::optional<Tax>(Tax{-1, u"fehlt"_s});
    };
    // The rate must be there at the start, or finding none at the end would prove nothing.
    ASSERT_EQ(storedTax(), m_taxes.first());
    open({.taxes = m_taxes, .part = stored});
    m_screen->editPart();
    DialogWindow *window = openDialog();
    ASSERT_NE(window, nullptr);
    QComboBox *rate = nullptr;
    for (QComboBox *box : window->findChildren<QComboBox *>())
        if (box->accessibleName() == u"Steuersatz"_s)
            rate = box;
    ASSERT_NE(rate, nullptr);
    // The entry is chosen by position below, so its text is checked first.
    ASSERT_EQ(rate->itemText(0), u"Kein Steuersatz"_s);
    rate->setCurrentIndex(0);
    QPointer<DialogWindow> shown(window);
    window->findChild<ContainerIconButton *>(u"submit"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); })) << "the form passed its checks";
    // The page sends the edit only after the dialog has closed, so an idle bloc at this point
    // could simply not have started. The saved status shows that the edit went through.
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().status == PartDetailsStatus::saved; }));
    settle();
    EXPECT_EQ(storedTax(), std::nullopt);
}

TEST_F(PartDetailsTest, TheDeliveryNoteIsSavedUnderASafeNameInDownloads)
{
    // The number holds slashes and steps to parent folders. Used as it is for a file name, it
    // would lead out of the downloads folder. The upload comes first because the delivery refers
    // to the stored note by its id.
    const QString noteId = await(m_parts->uploadDeliveryNote(QByteArray("%PDF-1.4 Lieferschein"), u"../../LS/9"_s));
    Delivery delivery{.parts = {product(u"N-1"_s, u"Netzteil"_s)},
                      .counts = {1},
                      .supplier = u"Teilehandel"_s,
                      .deliveryNoteNumber = u"../../LS/9"_s,
                      .deliveryNoteId = noteId};
    await(m_parts->createDelivery(delivery));
    open({.taxes = m_taxes, .delivery = true, .deliveryNoteNumber = u"../../LS/9"_s});
    ASSERT_EQ(m_bloc->state().documentCount, 1);
    const PartDetailsState &saved = send(part_details::DownloadDeliveryNote{});
    ASSERT_TRUE(saved.documentFile) << saved.message.value_or(QString()).toStdString();
    const QFileInfo file(*saved.documentFile);
    // The folder of the written file is the downloads folder itself, so no part of the number
    // acted as a path.
    EXPECT_EQ(file.absolutePath(), QDir(AppPaths::downloads()).absolutePath());
    EXPECT_TRUE(file.fileName().startsWith(u"Lieferschein_"_s)) << file.fileName().toStdString();
    QFile written(*saved.documentFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("%PDF-1.4 Lieferschein"));
}

// A piece's delete mark: cancelled, the piece stays; confirmed, that piece goes from the server, the stock tile
// counts one fewer and the table lists the rest.
TEST_F(PartDetailsTest, APieceIsDeletedOnlyWhenConfirmedAndTheStockFollows)
{
    const DeliveryResult battery = delivered(product(u"A-1"_s, u"Akku"_s), 3, u"LS-5"_s);
    PartDetailsScreen &screen = open({.taxes = m_taxes, .part = battery.parts.first()});
    ASSERT_EQ(screen.table()->rowCount(), 3);
    // The delete mark stands in the last column.
    const int deleteColumn = screen.table()->columnCount() - 1;
    // Read from the clicked row before anything is deleted, since the table's order need not be
    // that of battery.pieces.
    const QString doomed = cellText(1, u"Produkt-ID"_s);

    clickCell(screen, 1, deleteColumn);
    answerDelete(false);
    settle();
    EXPECT_EQ(pieceCount(), 3);
    EXPECT_EQ(screen.table()->rowCount(), 3);

    clickCell(screen, 1, deleteColumn);
    answerDelete(true);
    // Idle alone could be true before the page has sent the deletion, so the shorter table is
    // awaited too.
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && screen.table()->rowCount() == 2; }));
    QStringList codes;
    for (const IndividualPart &piece : await(m_parts->listAllIndividualParts()))
        codes << piece.shortCode;
    EXPECT_EQ(codes.size(), 2);
    EXPECT_FALSE(codes.contains(doomed)) << "the piece of the clicked row";
    EXPECT_EQ(screen.findChild<QLabel *>(u"Verfügbar"_s)->text(), u"2"_s);
    EXPECT_EQ(await(m_parts->listPartsById({battery.parts.first().id})).first().availableCount, 2);
}

// The product's delete button: cancelled, product and page stay; confirmed, the page closes at once and the
// product goes from the server with all its pieces, the used one too, while another product's pieces stay.
TEST_F(PartDetailsTest, DeletingTheProductAsksThenTakesAllItsPiecesAlong)
{
    const DeliveryResult battery = batteryWithOneUsed();
    delivered(product(u"C-1"_s, u"Cover"_s), 2, u"LS-5"_s);
    // The page closes itself here, which takes a stack to leave; open() shows it as a window of
    // its own. The plain root widget is what remains underneath.
    PageStack stack;
    stack.resize(1300, 900);
    stack.setRoot(new QWidget);
    stack.show();
    m_bloc = std::make_shared<PartDetailsBloc>(m_devices, m_parts, PartDetailsSetup{.part = battery.parts.first()},
                                               pdf::PDFApi::generatePartLabelPdf);
    // The QPointer turns null when the page is deleted, which is how the test later sees that it
    // has closed.
    QPointer<PartDetailsScreen> page = new PartDetailsScreen(m_bloc, {});
    stack.pushPage(page);
    m_bloc->add(part_details::LoadIndividualParts{});
    settle();
    QToolButton *remove = nullptr;
    for (QToolButton *button : page->findChildren<QToolButton *>())
        if (button->toolTip() == u"Produkt löschen"_s)
            remove = button;
    ASSERT_NE(remove, nullptr);

    remove->click();
    answerDelete(false);
    // Gives a page that wrongly closes after "Abbrechen" the chance to do so before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(stack.top(), page.data());
    EXPECT_EQ(storedNumbers(), (QStringList{u"A-1"_s, u"C-1"_s}));

    remove->click();
    answerDelete(true);
    ASSERT_TRUE(waitUntil([&] { return !page; })) << "the page closes without waiting for the deletion";
    // The deletion goes on after the page has gone, so the server is asked until only the cover is
    // left.
    ASSERT_TRUE(waitUntil([&] { return storedNumbers() == QStringList{u"C-1"_s}; }));
    // Battery and cover share the note LS-5: of 3 + 2 pieces the two covers stay, so the deletion
    // goes by product and not by delivery.
    EXPECT_EQ(pieceCount(), 2) << "the other product's pieces";
}

// In a page 700 px wide the piece table cuts no heading and no piece code.
TEST_F(PartDetailsTest, ANarrowPageCutsNeitherHeadingsNorCodes)
{
    const DeliveryResult battery = delivered(product(u"A-1"_s, u"Akku"_s), 2, u"LS-2026-118"_s);
    PartDetailsScreen &screen = open({.taxes = m_taxes, .part = battery.parts.first()});
    // Shrunk after loading at 1300 px, so the filled table has to adapt its columns to the smaller
    // width.
    screen.resize(700, 900);
    QTableWidget *table = screen.table();
    ASSERT_TRUE(waitUntil([&] { return table->viewport()->width() < 700; }));
    QApplication::processEvents();
    const QFontMetrics metrics(table->horizontalHeader()->font());
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString heading = table->horizontalHeaderItem(column)->text();
        // Measured in the header's own font; a column narrower than its text would cut the
        // heading.
        EXPECT_GE(table->columnWidth(column), metrics.horizontalAdvance(heading)) << heading.toStdString();
    }
    const int codes = int(headings().indexOf(u"Produkt-ID"_s));
    for (int row = 0; row < table->rowCount(); ++row)
        EXPECT_TRUE(cellShownWhole(table, table->model()->index(row, codes))) << "the code beside its copy icon";
}

} // namespace
