#include "components/container_icon_button.h"
#include "components/custom_data_cell.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "components/widget_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

enum class ItemStatus { loading, loaded, error };

struct Item
{
    QString name;
    QString city;
};

// A list state of the usual shape; the count fields are optional, as some list states keep them.
struct ItemState
{
    ItemStatus status = ItemStatus::loaded;
    std::optional<QList<Item>> data{};
    std::optional<int> offset{};
    std::optional<int> totalDocumentCount{};
    std::optional<QString> query{};
};

// A list screen as the features write them: it owns the state, fills the slots and shows every new state in
// the one table. Every callback is written to `calls`; a search answers at once with the filtered page.
class ItemScreen
{
public:
    explicit ItemScreen(DataTableEnvironment environment = {})
        : table(std::move(environment))
    {
        table.resize(1200, 800);
    }

    DataTableOptions options()
    {
        DataTableOptions o = base;
        o.singular = u"Kunde"_s;
        o.plural = u"Kunden"_s;
        o.dataColumns = [] {
            return QList<DataColumn>{{u"Name"_s, ColumnSize::Large}, {u"Ort"_s}, {u""_s, ColumnSize::Small, 60}};
        };
        o.changePage = [this](int offset, std::optional<QString> query) {
            calls << u"changePage %1 %2"_s.arg(offset).arg(query.value_or(u"-"_s));
        };
        if (withSearch)
            o.queryData = [this](const QString &text, bool reset) {
                calls << u"queryData %1 %2"_s.arg(text, reset ? u"reset"_s : u"typed"_s);
                state.query = text;
                state.data = filtered(text);
                state.totalDocumentCount = int(state.data->size());
                show();
            };
        return o;
    }

    RecordCallbacks<Item> callbacks()
    {
        RecordCallbacks<Item> c;
        c.cellGenerator = [](const Item &item) {
            return QList<DataCell>{{.text = item.name, .bold = true}, {.text = item.city}, {.text = u"✎"_s}};
        };
        c.addElement = [this](std::optional<Item> item) { calls << u"open %1"_s.arg(item ? item->name : u"new"_s); };
        if (rowColour)
            c.colorGenerator = [this](const Item &, bool) { return rowColour; };
        if (selecting) {
            c.selectElement = [this](const Item &item) {
                calls << u"select %1"_s.arg(item.name);
                if (!selected.removeOne(item.name))
                    selected << item.name;
            };
            c.isSelected = [this](const Item &item) { return selected.contains(item.name); };
        }
        return c;
    }

    void show() { table.showState(state, ItemStatus::loading, options(), callbacks()); }

    QList<Item> filtered(const QString &text) const
    {
        QList<Item> out;
        for (const Item &item : all)
            if (item.name.contains(text, Qt::CaseInsensitive))
                out << item;
        return out;
    }

    CustomDataTable table;
    ItemState state;
    DataTableOptions base;
    QList<Item> all{{u"Anna"_s, u"Köln"_s}, {u"Bernd"_s, u"Bonn"_s}, {u"Berta"_s, u"Essen"_s}};
    bool withSearch = true;
    bool selecting = false;
    std::optional<QColor> rowColour;
    QStringList selected;
    QStringList calls;
};

void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void clickCell(QTableView *view, int row, int column)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

DataTableEnvironment admin(bool mobile = false)
{
    return {.mobileMode = mobile, .isAdmin = [] { return true; }, .hasStatisticDocument = [] { return true; }};
}

TEST(DataTablePaging, ButtonsIndicatorAndCountFollowOffsetAndTotal)
{
    struct Case
    {
        int offset, total;
        bool previous, next;
        QString indicator;
    };
    const Case cases[] = {
        {0, 0, false, false, u"1 / 0"_s},  {25, 26, true, false, u"2 / 2"_s}, {50, 75, true, false, u"3 / 3"_s},
        {0, 60, false, true, u"1 / 3"_s},  {25, 60, true, true, u"2 / 3"_s},  {24, 60, false, true, u"2 / 3"_s},
        {75, 60, true, false, u"4 / 3"_s}, // records deleted meanwhile: an offset past the end
    };
    for (const Case &c : cases) {
        ItemScreen screen;
        screen.state = {.data = QList<Item>{}, .offset = c.offset, .totalDocumentCount = c.total, .query = u"b"_s};
        screen.show();
        CustomDataTable &t = screen.table;
        EXPECT_EQ(t.previousButton()->isActive(), c.previous) << c.offset << "/" << c.total;
        EXPECT_EQ(t.nextButton()->isActive(), c.next) << c.offset << "/" << c.total;
        EXPECT_EQ(t.pageIndicator()->shownText(), c.indicator);
        EXPECT_EQ(t.countLabel()->text(), u"Kunden (%1)"_s.arg(c.total));

        // Paging keeps the search text; inactive buttons ask for nothing; reload asks for the same offset.
        screen.table.show();
        click(t.previousButton());
        click(t.nextButton());
        click(t.pageIndicator());
        QStringList expected;
        if (c.previous)
            expected << u"changePage %1 b"_s.arg(c.offset - 25);
        if (c.next)
            expected << u"changePage %1 b"_s.arg(c.offset + 25);
        expected << u"changePage 0 b"_s;
        EXPECT_EQ(screen.calls, expected) << c.offset << "/" << c.total;
    }
}

TEST(DataTablePaging, ReloadRunsTheScreensWorkFirstAndKeepsOffsetAndQuery)
{
    ItemScreen screen;
    screen.base.onReload = [&screen] { screen.calls << u"reload"_s; };
    screen.state = {.data = QList<Item>{}, .offset = 50, .totalDocumentCount = 80, .query = u"ber"_s};
    screen.show();
    screen.table.show();
    click(screen.table.reloadButton());
    EXPECT_EQ(screen.calls, (QStringList{u"reload"_s, u"changePage 50 ber"_s}));
    EXPECT_EQ(screen.table.reloadButton()->toolTip(), u"Neu laden"_s);
}

TEST(DataTableState, MissingFieldsShowAnEmptyFirstPageAndLoadingHidesRows)
{
    ItemScreen screen;
    screen.base.emptyHint = u"(u.U. ist der Auftrag in einer anderen Filiale)"_s;
    screen.base.titlePrefix = u"Offene"_s;
    screen.show();
    screen.table.show();
    CustomDataTable &t = screen.table;
    EXPECT_EQ(t.countLabel()->text(), u"Offene Kunden (0)"_s);
    EXPECT_EQ(t.pageIndicator()->shownText(), u"1 / 0"_s);
    EXPECT_TRUE(t.emptyBox()->isVisible());
    EXPECT_EQ(findFirstTextInWidget(t.emptyBox()), u"Keine Kunden"_s);
    EXPECT_TRUE(t.emptyBox()->findChildren<QLabel *>().at(1)->isVisible());

    screen.state = {.status = ItemStatus::loading, .data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    EXPECT_EQ(t.model()->rowCount(), 0);
    EXPECT_TRUE(t.loadingIndicator()->isVisible());
    EXPECT_FALSE(t.emptyBox()->isVisible());

    screen.state.status = ItemStatus::loaded;
    screen.show();
    EXPECT_EQ(t.model()->rowCount(), 3);
    EXPECT_FALSE(t.loadingIndicator()->isVisible());
    EXPECT_FALSE(t.emptyBox()->isVisible());
    EXPECT_EQ(t.model()->index(1, 0).data().toString(), u"Bernd"_s);
    EXPECT_EQ(t.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"Ort"_s);
}

TEST(DataTableSearch, TypingAsksOnceAfterAPauseAndTheFieldKeepsFocus)
{
    ItemScreen screen;
    screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    screen.table.show();
    screen.table.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.table));
    QLineEdit *line = screen.table.searchField()->lineEdit();
    EXPECT_EQ(line->placeholderText(), u"Suche nach einem Kunde"_s);
    line->setFocus();
    QTest::keyClicks(line, u"be"_s);
    EXPECT_TRUE(screen.calls.isEmpty()) << "no query per letter";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.calls.isEmpty(); }, kSearchDelayMs * 4));
    QTest::qWait(kSearchDelayMs / 2);
    EXPECT_EQ(screen.calls, QStringList{u"queryData be typed"_s}) << "one query for the word";
    EXPECT_EQ(QApplication::focusWidget(), line);
    EXPECT_EQ(line->text(), u"be"_s);
    EXPECT_EQ(screen.table.model()->rowCount(), 2);
    EXPECT_EQ(screen.table.countLabel()->text(), u"Kunden (2)"_s);

    // Enter asks at once.
    screen.calls.clear();
    QTest::keyClicks(line, u"r"_s);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(screen.calls, QStringList{u"queryData ber typed"_s});
    QTest::qWait(kSearchDelayMs * 2);
    EXPECT_EQ(screen.calls.size(), 1) << "and the pause it cut short asks nothing more";

    // Resetting during a pause: only the reset, never the text typed before it.
    screen.calls.clear();
    QTest::keyClicks(line, u"x"_s);
    click(screen.table.resetButton());
    QTest::qWait(kSearchDelayMs * 2);
    EXPECT_EQ(screen.calls, QStringList{u"queryData  reset"_s});
    EXPECT_TRUE(line->text().isEmpty());
    EXPECT_EQ(screen.table.model()->rowCount(), 3);
}

TEST(DataTableSearch, ArticleAndPanelFollowTheSlots)
{
    ItemScreen screen;
    screen.base.article = u"einer"_s;
    screen.show();
    EXPECT_EQ(screen.table.searchField()->lineEdit()->placeholderText(), u"Suche nach einer Kunde"_s);
    EXPECT_FALSE(screen.table.searchPanel()->isHidden());
    screen.withSearch = false;
    screen.show();
    EXPECT_TRUE(screen.table.searchPanel()->isHidden());
}

TEST(DataTableRows, TapOpensOrTogglesSelectionAndReloadKeepsIt)
{
    struct Case
    {
        bool selectable, selectionActive;
        QString afterTap;
    };
    const Case cases[] = {
        {true, true, u"select Bernd"_s}, {true, false, u"open Bernd"_s}, {false, true, u"open Bernd"_s}};
    for (const Case &c : cases) {
        ItemScreen screen;
        screen.selecting = true;
        screen.base.selectable = c.selectable;
        screen.base.selectionActive = c.selectionActive;
        screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
        screen.show();
        screen.table.show();
        const int firstDataColumn = c.selectable ? 1 : 0;
        ASSERT_EQ(screen.table.model()->columnCount(), 3 + firstDataColumn);
        clickCell(screen.table.tableView(), 1, firstDataColumn);
        EXPECT_EQ(screen.calls, QStringList{c.afterTap}) << c.selectable << c.selectionActive;
    }

    // The checkbox column always toggles; the selection shows as a grey row and a checked box, also after a
    // reload of the same page.
    applyTheme(lightScheme({}));
    ItemScreen screen;
    screen.selecting = true;
    screen.base.selectable = true;
    screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    screen.table.show();
    clickCell(screen.table.tableView(), 2, 0);
    EXPECT_EQ(screen.calls, QStringList{u"select Berta"_s});
    screen.show(); // the list state holder's answer to the selection
    DataTableModel *model = screen.table.model();
    EXPECT_EQ(model->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model->rowBackground(2), QColor(0xEE, 0xEE, 0xEE));
    click(screen.table.reloadButton());
    screen.show();
    EXPECT_EQ(model->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST(DataTableRows, TheRowUnderThePointerIsGreyUntilThePointerLeaves)
{
    applyTheme(lightScheme({}));
    ItemScreen screen;
    screen.rowColour = QColor(Qt::yellow);
    screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    screen.table.show();
    QTableView *view = screen.table.tableView();
    const auto moveTo = [view](QPoint position) {
        QMouseEvent move(QEvent::MouseMove, position, view->viewport()->mapToGlobal(position), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
    };
    moveTo(view->visualRect(view->model()->index(1, 1)).center());
    EXPECT_EQ(screen.table.model()->rowBackground(1), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(screen.table.model()->rowBackground(0), QColor(Qt::yellow));
    moveTo(QPoint(5, view->viewport()->height() - 5)); // below the last row
    EXPECT_EQ(screen.table.model()->rowBackground(1), QColor(Qt::yellow));
}

TEST(DataTableRows, RowColourOnlyWhenVisible)
{
    struct Case
    {
        std::optional<QColor> given;
        std::optional<QColor> drawn;
    };
    const Case cases[] = {{std::nullopt, std::nullopt},
                          {QColor(255, 0, 0, 0), std::nullopt},
                          {QColor(255, 0, 0, 1), QColor(255, 0, 0, 1)},
                          {QColor(Qt::yellow), QColor(Qt::yellow)}};
    for (const Case &c : cases) {
        for (const bool mobile : {false, true}) {
            ItemScreen screen(admin(mobile));
            screen.rowColour = c.given;
            screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
            screen.show();
            if (mobile) {
                auto *card = qobject_cast<CustomDataCell *>(screen.table.cards().at(0));
                ASSERT_NE(card, nullptr);
                EXPECT_EQ(card->borderColor(), c.drawn);
            } else {
                EXPECT_EQ(screen.table.model()->rowBackground(0), c.drawn);
            }
        }
    }
}

TEST(DataTableHeader, CsvButtonsOnlyForAdministratorsOnTheDesktopAndTheyCallTheirHandlers)
{
    struct Case
    {
        bool admin, hide, mobile, shown;
    };
    const Case cases[] = {{true, false, false, true},
                          {false, false, false, false},
                          {true, true, false, false},
                          {true, false, true, false}};
    for (const Case &c : cases) {
        DataTableEnvironment environment = admin(c.mobile);
        environment.isAdmin = [c] { return c.admin; };
        ItemScreen screen(environment);
        screen.base.hideCsvButtons = c.hide;
        screen.base.csvExport = [&screen]() -> QCoro::Task<> {
            screen.calls << u"export"_s;
            co_return;
        };
        screen.base.csvImport = [&screen]() -> QCoro::Task<> {
            screen.calls << u"import"_s;
            co_return;
        };
        screen.show();
        screen.table.show();
        EXPECT_EQ(screen.table.exportButton()->isVisible(), c.shown);
        EXPECT_EQ(screen.table.importButton()->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(screen.table.exportButton()->toolTip(), u"Exportieren"_s);
            EXPECT_EQ(screen.table.importButton()->toolTip(), u"Importieren"_s);
            click(screen.table.exportButton());
            click(screen.table.importButton());
            EXPECT_EQ(screen.calls, (QStringList{u"export"_s, u"import"_s}));
        }
    }

    // Only the handlers that are given get a button.
    ItemScreen exportOnly(admin());
    exportOnly.base.csvExport = []() -> QCoro::Task<> { co_return; };
    exportOnly.show();
    exportOnly.table.show();
    EXPECT_TRUE(exportOnly.table.exportButton()->isVisible());
    EXPECT_FALSE(exportOnly.table.importButton()->isVisible());
}

TEST(DataTableHeader, TitleAddButtonBackArrowAndStatistics)
{
    bool settingsOpened = false;
    bool statistics = false;
    DataTableEnvironment environment = admin();
    environment.openSettings = [&] { settingsOpened = true; };
    environment.hasStatisticDocument = [&] { return statistics; };
    ItemScreen screen(environment);
    screen.base.addLabel = u"Lieferung"_s;
    screen.base.title = u"Warenwirtschaft"_s;
    screen.base.showBackButton = true;
    screen.base.statisticElements = [] { return QList<QWidget *>{new QLabel(u"42"_s)}; };
    screen.show();
    screen.table.show();
    CustomDataTable &t = screen.table;
    EXPECT_EQ(t.titleLabel()->text(), u"Warenwirtschaft"_s);
    EXPECT_EQ(t.addButton()->shownText(), u"Lieferung anlegen"_s);
    EXPECT_FALSE(t.statisticsRow()->isVisible());
    click(t.backButton());
    EXPECT_TRUE(settingsOpened);
    click(t.addButton());
    EXPECT_EQ(screen.calls, QStringList{u"open new"_s});

    statistics = true;
    screen.base.addEnabled = false;
    screen.base.extraAddButtons = [] { return QList<QWidget *>{new QToolButton, new QToolButton}; };
    screen.show();
    QCoreApplication::processEvents();
    // The extra buttons stand right before the add button.
    const QRect extra = t.extraButtonRow()->geometry();
    EXPECT_TRUE(t.extraButtonRow()->isVisible());
    EXPECT_LE(extra.right(), t.addButton()->geometry().left());
    EXPECT_LT(t.addButton()->geometry().left() - extra.right(), 20);
    EXPECT_TRUE(t.statisticsRow()->isVisible());
    EXPECT_EQ(findFirstTextInWidget(t.statisticsRow()), u"42"_s);
    click(t.addButton());
    EXPECT_EQ(screen.calls, QStringList{u"open new"_s}); // a disabled add button does nothing
}

TEST(DataTableMobile, CompactFormWithCards)
{
    bool menu = false;
    DataTableEnvironment environment = admin(true);
    environment.openSettings = [&] { menu = true; };
    ItemScreen screen(environment);
    screen.base.csvExport = []() -> QCoro::Task<> { co_return; };
    screen.base.statisticElements = [] { return QList<QWidget *>{new QLabel(u"42"_s)}; };
    screen.all[1].city.clear();
    screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    screen.table.show();
    CustomDataTable &t = screen.table;
    ASSERT_TRUE(t.isMobile());
    EXPECT_EQ(t.tableView(), nullptr);
    EXPECT_EQ(t.pageIndicator(), nullptr);
    EXPECT_EQ(t.resetButton(), nullptr);
    EXPECT_FALSE(t.exportButton()->isVisible());
    EXPECT_FALSE(t.statisticsRow()->isVisible());
    EXPECT_TRUE(t.addButton()->shownText().isEmpty());
    EXPECT_TRUE(t.addButton()->hasLeadingIcon());
    EXPECT_TRUE(t.backButton()->isVisible()); // the menu icon
    click(t.backButton());
    EXPECT_TRUE(menu);

    ASSERT_EQ(t.cards().size(), 3);
    // Name and city lines, without the edit column; the empty city gives an empty line.
    const auto lines = [&](int card) {
        QStringList texts;
        for (QWidget *line : t.cards().at(card)->findChildren<QWidget *>(u"cardLine"_s)) {
            QStringList parts;
            for (QLabel *label : line->findChildren<QLabel *>())
                if (label->isVisibleTo(line))
                    parts << label->text();
            texts << parts.join(QString());
        }
        return texts;
    };
    EXPECT_EQ(lines(0), (QStringList{u"Name:  Anna"_s, u"Ort:  Köln"_s}));
    EXPECT_EQ(lines(1), (QStringList{u"Name:  Bernd"_s, QString()}));
    click(t.cards().at(2));
    EXPECT_EQ(screen.calls, QStringList{u"open Berta"_s});

    screen.state.status = ItemStatus::loading;
    screen.show();
    EXPECT_TRUE(t.cards().isEmpty());
    EXPECT_TRUE(t.loadingIndicator()->isVisible());
}

TEST(FirstTextInWidget, DepthFirstInLayoutOrderAtMostFourLevelsDown)
{
    // A chain of plain widgets `levels` deep with a label at the bottom.
    const auto nested = [](int levels, const QString &text) {
        auto *root = new QWidget;
        QWidget *parent = root;
        for (int i = 0; i < levels; ++i) {
            auto *child = new QWidget(parent);
            new QHBoxLayout(parent);
            parent->layout()->addWidget(child);
            parent = child;
        }
        new QLabel(text, parent);
        return root;
    };
    struct Case
    {
        int levels;
        std::optional<QString> text;
    };
    const Case cases[] = {{0, u"a"_s}, {3, u"a"_s}, {4, std::nullopt}, {6, std::nullopt}};
    for (const Case &c : cases) {
        std::unique_ptr<QWidget> root(nested(c.levels, u"a"_s));
        EXPECT_EQ(findFirstTextInWidget(root.get()), c.text) << c.levels;
    }

    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *picture = new QLabel;
    picture->setPixmap(QPixmap(4, 4));
    layout->addWidget(picture);
    layout->addWidget(new QWidget);
    layout->addWidget(new QLabel(QString()));
    layout->addWidget(new QLabel(u"später"_s));
    EXPECT_EQ(findFirstTextInWidget(&row), QString()); // an empty text is an answer
    EXPECT_EQ(findFirstTextInWidget(nullptr), std::nullopt);
}

} // namespace
