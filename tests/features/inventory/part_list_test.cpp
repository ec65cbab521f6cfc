// The product list against the local server, offscreen: the tax rates load before the first page, the word
// search, the switch for sold-out products, hiding a sold-out product (the page reloads itself, also without a
// realtime channel), both exports, a scanned "pt-" code that opens the piece's product once, a page loaded
// again that repaints only what changed, and whole headings in a narrow window.
#include "components/custom_data_table.h"
#include "components/price_box.h"
#include "features/inventory/blocs/part_bloc.h"
#include "features/inventory/inventory_fixture.h"
#include "features/inventory/screens/parts_screen.h"
#include "features/shell/blocs/home_bloc.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class PartListTest : public InventoryTest
{
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        m_bloc = std::make_shared<PartBloc>(m_devices, m_parts);
    }
    void TearDown() override
    {
        m_screen.reset();
        m_bloc.reset();
        InventoryTest::TearDown();
    }

    const PartState &settle()
    {
        EXPECT_TRUE(waitUntil([&] { return m_bloc->isIdle(); }));
        return m_bloc->state();
    }

    const PartState &send(PartListEvent event)
    {
        m_bloc->add(std::move(event));
        return settle();
    }

    static QStringList numbers(const PartState &state)
    {
        QStringList list;
        for (const Part &part : state.data.value_or(QList<Part>()))
            list << part.partNumber;
        return list;
    }

    // Three products: one in stock, one below its warning level, one sold out.
    void stock()
    {
        delivered(product(u"A-100"_s, u"Akku iPhone 12"_s), 5);
        delivered(product(u"D-200"_s, u"Display Galaxy S21"_s, 3), 2);
        delivered(product(u"K-300"_s, u"Kamera iPhone 12"_s), 0);
    }

    PartsScreen &open(std::weak_ptr<HomeBloc> home = {})
    {
        PartsScreenHooks hooks;
        hooks.openDetails = [this](QWidget *, Part part, QList<Tax> taxes) -> QCoro::Task<> {
            m_opened << part;
            m_openedTaxes = taxes;
            co_return;
        };
        m_screen = std::make_unique<PartsScreen>(m_bloc, std::move(home), DataTableEnvironment{.searchDelayMs = 0},
                                                 std::move(hooks));
        m_screen->resize(1300, 900);
        m_screen->show();
        return *m_screen;
    }

    // The screen showing the three products of stock().
    PartsScreen &openStock()
    {
        stock();
        PartsScreen &screen = open();
        send(part_list::LoadTaxes{});
        EXPECT_TRUE(waitUntil([&] { return screen.table()->model()->rowCount() == 3; }));
        return screen;
    }

    std::shared_ptr<PartBloc> m_bloc;
    std::unique_ptr<PartsScreen> m_screen;
    QList<Part> m_opened;
    QList<Tax> m_openedTaxes;
};

TEST_F(PartListTest, TaxRatesComeFirstThenTheFirstPageSoldOutFirst)
{
    stock();
    const PartState &state = send(part_list::LoadTaxes{});
    EXPECT_EQ(state.status, PartStatus::loaded);
    ASSERT_EQ(state.taxes.size(), 2);
    // Sold out, then warning, then available.
    EXPECT_EQ(numbers(state), (QStringList{u"K-300"_s, u"D-200"_s, u"A-100"_s}));
    EXPECT_EQ(state.totalDocumentCount, 3);
}

TEST_F(PartListTest, SearchAndSwitchesKeepEachOther)
{
    stock();
    send(part_list::LoadTaxes{});
    struct Case
    {
        part_list::LoadPart load;
        QStringList expected;
        const char *what;
    };
    const QList<Case> cases{
        {{.query = u"iphone"_s}, {u"K-300"_s, u"A-100"_s}, "a word of the name, any case"},
        {{.showOnlyAvailable = true}, {u"A-100"_s}, "the switch keeps the search"},
        {{.query = u""_s}, {u"D-200"_s, u"A-100"_s}, "clearing the search keeps the switch"},
        {{.query = u"galaxy s21"_s}, {u"D-200"_s}, "every word must match"},
        {{.query = u""_s, .showOnlyAvailable = false}, {u"K-300"_s, u"D-200"_s, u"A-100"_s}, "all again"},
    };
    for (const Case &c : cases) {
        const PartState &state = send(c.load);
        EXPECT_EQ(state.status, PartStatus::loaded) << c.what;
        EXPECT_EQ(numbers(state), c.expected) << c.what;
    }
}

// A row that shows another product after a search shows that product's prices, not the ones it showed before.
TEST_F(PartListTest, APriceCellShowsTheProductOfItsRowAfterASearch)
{
    Part cheap = product(u"A-100"_s, u"Akku iPhone 12"_s);
    cheap.priceBruttoB2C = 9.9;
    Part dear = product(u"D-200"_s, u"Display Galaxy S21"_s);
    dear.priceBruttoB2C = 129;
    delivered(cheap, 5);
    delivered(dear, 5);
    PartsScreen &screen = open();
    send(part_list::LoadTaxes{});
    QTableView *view = screen.table()->tableView();
    const auto shownPrice = [&](int row) {
        const QModelIndex index = view->model()->index(row, 5);
        if (const auto *box = qobject_cast<PriceBox *>(view->indexWidget(index)))
            return box->text();
        return view->model()->data(index).toString();
    };
    ASSERT_TRUE(waitUntil([&] { return view->model()->rowCount() == 2; }));
    EXPECT_EQ(shownPrice(0), u"9,90 €"_s);
    EXPECT_EQ(shownPrice(1), u"129,00 €"_s);

    send(part_list::LoadPart{.query = u"display"_s});
    ASSERT_TRUE(waitUntil([&] { return view->model()->rowCount() == 1; }));
    EXPECT_EQ(shownPrice(0), u"129,00 €"_s);
}

TEST_F(PartListTest, HidingReloadsThePageWithoutRealtimeAndShowingBringsItBack)
{
    stock();
    send(part_list::LoadTaxes{});
    const Part soldOut = m_bloc->state().data->first();
    ASSERT_EQ(soldOut.partStatus, PartAvailabilityStatus::notAvailable);

    // No realtime subscription here: the page must not stay loading.
    const PartState &hidden = send(part_list::ToggleVisibility{soldOut});
    EXPECT_EQ(hidden.status, PartStatus::loaded);
    EXPECT_EQ(numbers(hidden), (QStringList{u"D-200"_s, u"A-100"_s}));

    const PartState &withHidden = send(part_list::LoadPart{.showHidden = true});
    ASSERT_EQ(numbers(withHidden).first(), u"K-300"_s);
    EXPECT_TRUE(withHidden.data->first().hidden);
    const PartState &shown = send(part_list::ToggleVisibility{withHidden.data->first()});
    EXPECT_EQ(shown.status, PartStatus::loaded);
    EXPECT_FALSE(shown.data->first().hidden);

    // A new delivery shows a hidden product again.
    send(part_list::ToggleVisibility{shown.data->first()});
    Part again = send(part_list::LoadPart{}).data->first();
    delivered(again.copyWith({.hidden = true}), 1, u"LS-2"_s);
    EXPECT_TRUE(numbers(send(part_list::LoadPart{.showHidden = false})).contains(u"K-300"_s));
}

TEST_F(PartListTest, TheHideButtonStandsOnlyInSoldOutRows)
{
    PartsScreen &screen = openStock();
    const DataTableModel *model = screen.table()->model();
    EXPECT_EQ(model->index(0, 8).data(Qt::ToolTipRole).toString(), u"Produkt ausblenden"_s);
    EXPECT_TRUE(model->index(1, 8).data(Qt::ToolTipRole).toString().isEmpty());
    EXPECT_TRUE(model->index(2, 8).data(Qt::ToolTipRole).toString().isEmpty());
    EXPECT_EQ(model->index(0, 2).data().toString(), u"Kamera iPhone 12"_s);
    EXPECT_EQ(model->index(2, 6).data().toString(), u"5"_s);
    EXPECT_EQ(model->index(0, 3).data().toString(), u"-"_s);

    // The sold-out switch of the search panel, pressed twice: the same control stays and follows the state.
    QToolButton *soldOut = nullptr;
    for (QToolButton *button : screen.findChildren<QToolButton *>())
        if (button->accessibleName() == u"Nicht verfügbare Produkte anzeigen"_s)
            soldOut = button;
    ASSERT_NE(soldOut, nullptr);
    EXPECT_TRUE(soldOut->isChecked());
    soldOut->click();
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && model->rowCount() == 2; }));
    EXPECT_TRUE(m_bloc->state().showOnlyAvailable);
    EXPECT_FALSE(soldOut->isChecked());
    soldOut->click();
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && model->rowCount() == 3; }));
    EXPECT_TRUE(soldOut->isChecked());
}

// The same page loaded again, as the realtime channel and a repeated search load it, announces no cell, so
// nothing of it is repainted; a product whose stock changed announces its row alone.
TEST_F(PartListTest, TheSamePageLoadedAgainRepaintsOnlyWhatChanged)
{
    PartsScreen &screen = openStock();
    const DataTableModel *model = screen.table()->model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    send(part_list::LoadPart{});
    EXPECT_EQ(changed.count(), 0);

    const Part battery = m_bloc->state().data->at(2);
    ASSERT_EQ(battery.partNumber, u"A-100"_s);
    delivered(battery, 1, u"LS-7"_s);
    send(part_list::LoadPart{});
    EXPECT_EQ(model->index(2, 6).data().toString(), u"6"_s);
    ASSERT_EQ(changed.count(), 1);
    const auto first = changed.first().at(0).value<QModelIndex>();
    const auto last = changed.first().at(1).value<QModelIndex>();
    EXPECT_EQ(first.row(), 2);
    EXPECT_EQ(last.row(), 2);
    EXPECT_EQ(first.column(), 6) << "the stock cell, not the symbols beside it";
}

// In a window 700 px wide every heading stays whole.
TEST_F(PartListTest, ANarrowWindowCutsNoHeading)
{
    PartsScreen &screen = openStock();
    screen.resize(700, 900);
    QTableView *view = screen.table()->tableView();
    ASSERT_TRUE(waitUntil([&] { return view->viewport()->width() < 700; }));
    QCoreApplication::processEvents();
    for (int column = 0; column < view->model()->columnCount(); ++column)
        EXPECT_TRUE(headingShownWhole(view, column))
            << view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
}

TEST_F(PartListTest, BothExportsAndTheStockTakingSheet)
{
    stock();
    send(part_list::LoadTaxes{});
    const PartState &products = send(part_list::ExportCsvPart{});
    ASSERT_EQ(products.status, PartStatus::csvSuccess);
    ASSERT_EQ(products.csvData->size(), 2);
    EXPECT_EQ(products.csvData->at(0).size(), 1 + 3) << "a header and one row per product";
    EXPECT_EQ(products.csvData->at(1).size(), 1 + 5 + 2) << "a header and one row per piece";

    const PartState &sheet = send(part_list::ExportCsvInventory{});
    ASSERT_EQ(sheet.status, PartStatus::csvSuccess);
    ASSERT_EQ(sheet.csvData->size(), 1);
    const CsvRows &rows = sheet.csvData->first();
    EXPECT_EQ(rows.first(),
              (CsvRow{u"Produktbezeichnung"_s, u"Produktnummer"_s, u"Lagerfach"_s, u"Bestand"_s, u"Vorhanden"_s}));
    EXPECT_EQ(rows.size(), 4);

    // The screen writes the product export as two files.
    open();
    m_bloc->add(part_list::ExportCsvPart{});
    settle();
    const QStringList files = QDir(AppPaths::downloads()).entryList({u"*.csv"_s}, QDir::Files);
    EXPECT_EQ(files.filter(u"Produkte_Einzelteile_"_s).size(), 1) << files.join(u", ").toStdString();
    EXPECT_EQ(files.size(), 2) << files.join(u", ").toStdString();
}

TEST_F(PartListTest, AScannedPieceOpensItsProductOnce)
{
    stock();
    const DeliveryResult display = delivered(product(u"X-1"_s, u"Rückcover"_s), 1, u"LS-9"_s);
    auto home = std::make_shared<HomeBloc>(JobCodeLookup{});
    open(home);
    send(part_list::LoadTaxes{});
    home->add(home::HomeOpenJob{.code = u"pt-"_s + display.pieces.first().id});
    ASSERT_TRUE(waitUntil([&] { return !m_opened.isEmpty(); }));
    settle();
    EXPECT_EQ(m_opened.first().id, display.parts.first().id);
    EXPECT_EQ(m_openedTaxes.size(), 2);
    // The home state forgot the piece: a rebuild opens nothing more.
    EXPECT_FALSE(home->state().individualPartId);
    home->add(home::HomeChangeMenu{.status = HomeStatus::inventory});
    settle();
    EXPECT_EQ(m_opened.size(), 1);

    // By the short code on the label too; an unknown code says so.
    home->add(home::HomeOpenJob{.code = u"pt-"_s + display.pieces.first().shortCode});
    ASSERT_TRUE(waitUntil([&] { return m_opened.size() == 2; }));
    // The page's own loads end first: a page answer arriving later would replace the failure the test looks for.
    settle();
    home->add(home::HomeOpenJob{.code = u"pt-unbekannt"_s});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().status == PartStatus::error; }));
    EXPECT_EQ(m_bloc->state().message, part_list_texts::kPieceNotFound);
    home->close();
}

} // namespace
