/*
 * Tests the data table from the position of a list screen: a state goes in through showState
 * together with options and record callbacks, and simulated clicks and keys come back out as
 * callbacks. These are written to one list of strings, so a comparison checks their order and
 * number as well as their content. A changed state reaches the table only when it is shown again,
 * which is why the tests call show() after each change. The model is also tested alone, for the
 * signals it sends when a page replaces another. Tests of colours set the application-wide theme
 * first and read either the model or the pixels of a grabbed picture.
 */
#include "components/container_icon_button.h"
#include "components/custom_data_cell.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "components/data_table_model.h"
#include "components/selection_box_delegate.h"
#include "components/theme.h"
#include "components/widget_text.h"
#include "support/at_rest.h"
#include "support/event_counter.h"
#include "support/page_turn_name.h"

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

#include <memory>
#include <vector>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// showState gets the loading value beside the state, which tells the table which value of this
// type means that a load is running.
enum class ItemStatus { loading, loaded, error };

struct Item
{
    QString name;
    QString city;
};

// A list state of the usual shape; the count fields are optional, as some list states keep them.
struct ItemState
{
    // A missing list and an empty one are different things: without data the page was not read,
    // with an empty list it was read and holds nothing.
    ItemStatus status = ItemStatus::loaded;
    std::optional<QList<Item>> data{};
    std::optional<int> offset{};
    std::optional<int> totalDocumentCount{};
    std::optional<QString> query{};
    std::optional<QString> message{};
};

// A list screen as the features write them: it owns the state, fills the slots and shows every new state in
// the one table. Every callback is written to `calls`; a search answers at once with the filtered page.
class ItemScreen
{
public:
    // The environment goes in when the table is built, so a test that needs the narrow form or
    // administrator rights passes it here. The size is fixed before anything is shown, which gives
    // rows and columns room to be clicked.
    explicit ItemScreen(DataTableEnvironment environment = {})
        : table(std::move(environment))
    {
        table.resize(1200, 800);
    }

    // Builds the options anew for each show(). It starts from base, so tests put their extras
    // there; names, columns and the paging callback are set afterwards and win over whatever base
    // holds for them.
    DataTableOptions options()
    {
        DataTableOptions o = base;
        o.singular = u"Kunde"_s;
        o.plural = u"Kunden"_s;
        o.dataColumns = [] {
            return QList<DataColumn>{{u"Name"_s, ColumnSize::Large}, {u"Ort"_s}, {u""_s, ColumnSize::Small, 60}};
        };
        // A missing query is written as a dash, so it can be told from an empty one: paging
        // forward with the search text b gives "changePage next b", without a query "changePage
        // next -".
        o.changePage = [this](PageTurn turn, std::optional<QString> query) {
            calls << u"changePage %1 %2"_s.arg(corvalind::testing::pageTurnName(turn), query.value_or(u"-"_s));
        };
        // The search answers from inside the table's own callback: the state is changed and shown
        // again before the callback returns. The table therefore has to stand being updated while
        // it is still handling the search.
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

    // The hooks for colour and selection are left out unless the matching member is set, so a test
    // can also check the table without them. Setting selecting or a first rowColour takes effect
    // at the next show().
    RecordCallbacks<Item> callbacks()
    {
        RecordCallbacks<Item> c;
        c.cellGenerator = [](const Item &item) {
            return QList<DataCell>{{.text = item.name, .bold = true}, {.text = item.city}, {.text = u"✎"_s}};
        };
        // One callback serves both uses: with a record it opens that record, without one it starts
        // a new one, which is written as "open new".
        c.addElement = [this](std::optional<Item> item) { calls << u"open %1"_s.arg(item ? item->name : u"new"_s); };
        if (rowColour)
            c.colorGenerator = [this](const Item &, bool) { return rowColour; };
        if (selecting) {
            c.selectElement = [this](const Item &item) {
                calls << u"select %1"_s.arg(item.name);
                // removeOne() answers false when the name was not selected, and then it is added;
                // so a second tap takes the selection back and no name is listed twice. The table
                // learns of the change at the next show(), through isSelected.
                if (!selected.removeOne(item.name))
                    selected << item.name;
            };
            c.isSelected = [this](const Item &item) { return selected.contains(item.name); };
        }
        return c;
    }

    void show() { table.showState(state, ItemStatus::loading, options(), callbacks()); }

    // Filters by name without regard to case: "be" keeps Bernd and Berta. An empty text is
    // contained in every name, so a reset brings back the whole list.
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
    // A failed assertion here leaves this helper but not the calling test; it keeps the null
    // widget from being used two lines further on.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The mouse event goes to the viewport because an item view takes its clicks there, and
// visualRect() answers in the viewport's coordinates.
void clickCell(QTableView *view, int row, int column)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

// An environment in which nothing is held back by rights: the user is an administrator and a
// statistics document exists. Tests override single entries to take one of these away.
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
    // A page holds 25 records: offset 25 of 60 is page 2 of 3, as 60 / 25 is rounded up. Next is
    // active while offset plus 25 stays below the total, so 50 of 75 has none. Previous needs a
    // whole page before the offset: at 24 it is inactive although the indicator already says 2.
    const Case cases[] = {
        {0, 0, false, false, u"1 / 0"_s},  {25, 26, true, false, u"2 / 2"_s}, {50, 75, true, false, u"3 / 3"_s},
        {0, 60, false, true, u"1 / 3"_s},  {25, 60, true, true, u"2 / 3"_s},  {24, 60, false, true, u"2 / 3"_s},
        {75, 60, true, false, u"4 / 3"_s}, // records deleted meanwhile: an offset past the end
    };
    for (const Case &c : cases) {
        ItemScreen screen;
        // The list is empty in each case, even with a positive total: here the buttons, the
        // indicator and the count follow from offset and total alone.
        screen.state = {.data = QList<Item>{}, .offset = c.offset, .totalDocumentCount = c.total, .query = u"b"_s};
        screen.show();
        CustomDataTable &t = screen.table;
        EXPECT_EQ(t.previousButton()->isActive(), c.previous) << c.offset << "/" << c.total;
        EXPECT_EQ(t.nextButton()->isActive(), c.next) << c.offset << "/" << c.total;
        EXPECT_EQ(t.pageIndicator()->shownText(), c.indicator);
        EXPECT_EQ(t.countLabel()->text(), u"Kunden (%1)"_s.arg(c.total));

        // The jump to the last page is active exactly when there is a next page, so it shares that
        // expectation.
        EXPECT_EQ(t.lastButton()->isActive(), c.next) << c.offset << "/" << c.total;

        // Paging keeps the search text; inactive buttons ask for nothing; reload asks for the same page.
        screen.table.show();
        click(t.previousButton());
        click(t.nextButton());
        click(t.lastButton());
        // A click on the indicator asks for the first page in each case, also when that page is
        // already shown.
        click(t.pageIndicator());
        QStringList expected;
        if (c.previous)
            expected << u"changePage previous b"_s;
        if (c.next)
            expected << u"changePage next b"_s << u"changePage last b"_s;
        expected << u"changePage first b"_s;
        EXPECT_EQ(screen.calls, expected) << c.offset << "/" << c.total;
    }
}

// A list state that carries its paging, as the lists that turn pages past the backend's offsets do.
struct DeepItemState
{
    // The second shape of state that showState takes: offset and total are plain numbers, and the
    // paging member adds what they mean.
    ItemStatus status = ItemStatus::loaded;
    std::optional<QList<Item>> data{};
    int offset = 0;
    int totalDocumentCount = 0;
    std::optional<QString> query{};
    // With fromEnd the offset counts from the end of the list, so 0 is the last page and 50 the
    // third from the end. With totalCapped the total is a lower bound and not the real length.
    struct
    {
        bool fromEnd = false;
        bool totalCapped = false;
    } paging{};
};

// A list longer than the backend counts says "mehr als", never the counted total as if it were all; a page reached
// from its end names its place from there; past the counted total only a full page lets the next one be asked.
TEST(DataTablePaging, AListLongerThanCountedSaysMoreThanAndPagesFromItsEnd)
{
    struct Case
    {
        const char *name;
        int offset, total, rows;
        bool fromEnd, capped;
        bool previous, next;
        QString indicator, count;
    };
    const QString moreThan = u"Kunden (mehr als 5.000)"_s;
    // Worked from 25 records a page: 5000 counted records make 200 pages, so offset 5100 is page
    // 5100 / 25 + 1 = 205. The page at 5125 has 7 rows, fewer than 25, and so has no next one.
    // Read from the end, offset 1200 is page 49, and there a short page of 12 rows marks the start
    // of the list and switches off previous instead. Without the cap the total is exact: 4975 + 25
    // reaches 5000, and nothing follows.
    const Case cases[] = {
        {"the first page", 0, 5000, 25, false, true, false, true, u"1 / mehr als 200"_s, moreThan},
        {"the deepest offset", 5000, 5000, 25, false, true, true, true, u"201 / mehr als 200"_s, moreThan},
        {"past it, a full page", 5100, 5000, 25, false, true, true, true, u"205 / mehr als 200"_s, moreThan},
        {"past it, the short page that ends the list", 5125, 5000, 7, false, true, true, false, u"206 / mehr als 200"_s,
         moreThan},
        {"the last page", 0, 5000, 25, true, true, true, false, u"letzte Seite"_s, moreThan},
        {"the third page from the end", 50, 5000, 25, true, true, true, true, u"3. Seite von hinten"_s, moreThan},
        {"the list's start, read from its end", 1200, 5000, 12, true, true, false, true, u"49. Seite von hinten"_s,
         moreThan},
        {"exactly 5,000", 4975, 5000, 25, false, false, true, false, u"200 / 200"_s, u"Kunden (5.000)"_s},
        {"an exact count past 5,000", 59975, 60000, 25, false, false, true, false, u"2.400 / 2.400"_s,
         u"Kunden (60.000)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeepItemState state{.offset = c.offset, .totalDocumentCount = c.total, .query = u"b"_s};
        // The rows are copies of one record, as only their number matters: a full page or a short
        // one.
        state.data = QList<Item>(c.rows, Item{u"Anna"_s, u"Köln"_s});
        state.paging = {.fromEnd = c.fromEnd, .totalCapped = c.capped};
        // Declared before the table, whose callback writes into it by reference, so the list
        // outlives the table.
        QStringList calls;
        CustomDataTable t(DataTableEnvironment{});
        t.resize(1200, 800);
        t.showState(state, ItemStatus::loading,
                    {.singular = u"Kunde"_s,
                     .plural = u"Kunden"_s,
                     .dataColumns =
                         [] {
                             return QList<DataColumn>{{u"Name"_s}, {u""_s, ColumnSize::Small, 60}};
                         },
                     .changePage =
                         [&calls](PageTurn turn, std::optional<QString> query) {
                             calls << u"changePage %1 %2"_s.arg(corvalind::testing::pageTurnName(turn),
                                                                query.value_or(u"-"_s));
                         }},
                    RecordCallbacks<Item>{.cellGenerator =
                                              [](const Item &item) {
                                                  return QList<DataCell>{{.text = item.name}, {.text = u"✎"_s}};
                                              },
                                          .addElement = [](std::optional<Item>) {}});
        EXPECT_EQ(t.pageIndicator()->shownText(), c.indicator);
        EXPECT_EQ(t.countLabel()->text(), c.count);
        EXPECT_EQ(t.previousButton()->isActive(), c.previous);
        EXPECT_EQ(t.nextButton()->isActive(), c.next);
        // The last button follows next here too; read from the end, offset 0 already is the last
        // page and both are inactive.
        EXPECT_EQ(t.lastButton()->isActive(), c.next);

        t.show();
        click(t.previousButton());
        click(t.nextButton());
        click(t.lastButton());
        QStringList expected;
        if (c.previous)
            expected << u"changePage previous b"_s;
        if (c.next)
            expected << u"changePage next b"_s << u"changePage last b"_s;
        EXPECT_EQ(calls, expected);
    }
}

TEST(DataTablePaging, ReloadRunsTheScreensWorkFirstAndKeepsOffsetAndQuery)
{
    ItemScreen screen;
    // The hook writes into the same list as the paging callback, which makes the order checkable:
    // the screen's own work first, then the request for the page.
    screen.base.onReload = [&screen] { screen.calls << u"reload"_s; };
    screen.state = {.data = QList<Item>{}, .offset = 50, .totalDocumentCount = 80, .query = u"ber"_s};
    screen.show();
    screen.table.show();
    click(screen.table.reloadButton());
    EXPECT_EQ(screen.calls, (QStringList{u"reload"_s, u"changePage again ber"_s}));
    EXPECT_EQ(screen.table.reloadButton()->toolTip(), u"Neu laden"_s);
}

// A page that was read and is empty, its count fields missing.
TEST(DataTableState, MissingFieldsShowAnEmptyFirstPageAndLoadingHidesRows)
{
    ItemScreen screen;
    screen.base.emptyHint = u"(u.U. ist der Auftrag in einer anderen Filiale)"_s;
    screen.base.titlePrefix = u"Offene"_s;
    // Offset and total stay unset and are shown as 0: the count says 0 and the indicator 1 / 0,
    // just as for a list known to be empty.
    screen.state.data = QList<Item>{};
    screen.show();
    screen.table.show();
    CustomDataTable &t = screen.table;
    EXPECT_EQ(t.countLabel()->text(), u"Offene Kunden (0)"_s);
    EXPECT_EQ(t.pageIndicator()->shownText(), u"1 / 0"_s);
    EXPECT_TRUE(t.emptyBox()->isVisible());
    EXPECT_EQ(findFirstTextInWidget(t.emptyBox()), u"Keine Kunden"_s);
    // The second label of the box is the hint, the first the title. The test relies on that order,
    // so a label put in before them would shift it.
    EXPECT_TRUE(t.emptyBox()->findChildren<QLabel *>().at(1)->isVisible());

    // Three records come along with the loading state, yet no row appears: during a load the table
    // keeps the page it had, and that one was empty. The same records appear below once the status
    // is loaded.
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

// Every list state starts loading and a failed load leaves its list out: a page without a list was not read. It
// says so, with the cause when the state names one, and offers to try again; only a page that was read and
// holds nothing is "Keine Kunden". In the narrow form an empty page shows no box, a page not read does.
TEST(DataTableState, APageNotReadSaysSoAndOffersToTryAgainInsteadOfCallingTheListEmpty)
{
    struct Case
    {
        const char *what;
        ItemState state;
        bool mobile;
        bool boxShown;
        QString title;
        QString hint; // empty: no hint shown
        bool retry;
    };
    const QString emptyHint = u"(u.U. ist der Auftrag in einer anderen Filiale)"_s;
    const QString notRead = u"Kunden konnten nicht geladen werden"_s;
    // The hint for an empty list is set in each case, but it may appear only for a page that was
    // read: a failed load shows its cause or no hint at all. The narrow form differs from the wide
    // one in the first kind, where it shows no box.
    const Case cases[] = {
        {"read and empty", {.data = QList<Item>{}}, false, true, u"Keine Kunden"_s, emptyHint, false},
        {"not read, cause unknown", {.status = ItemStatus::error}, false, true, notRead, QString(), true},
        {"not read, with its cause",
         {.status = ItemStatus::error, .message = u"Der Server ist nicht erreichbar"_s},
         false,
         true,
         notRead,
         u"Der Server ist nicht erreichbar"_s,
         true},
        {"still loading", {.status = ItemStatus::loading}, false, false, u""_s, QString(), false},
        {"narrow, read and empty", {.data = QList<Item>{}}, true, false, u""_s, QString(), false},
        {"narrow, not read", {.status = ItemStatus::error}, true, true, notRead, QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ItemScreen screen(admin(c.mobile));
        screen.base.emptyHint = emptyHint;
        screen.state = c.state;
        screen.show();
        screen.table.show();
        CustomDataTable &t = screen.table;
        EXPECT_EQ(t.emptyBox()->isVisible(), c.boxShown);
        // With the box hidden there is no title, hint or button to compare, so the case ends here.
        if (!c.boxShown)
            continue;
        EXPECT_EQ(t.emptyTitle()->text(), c.title);
        QLabel *hint = t.emptyBox()->findChildren<QLabel *>().at(1);
        EXPECT_EQ(hint->isVisible(), !c.hint.isEmpty());
        if (!c.hint.isEmpty()) {
            EXPECT_EQ(hint->text(), c.hint);
        }
        EXPECT_EQ(t.retryButton()->isVisible(), c.retry);
        if (!c.retry)
            continue;
        // Trying again asks for the same page; the dash in the expected call stands for the query,
        // which these states leave unset.
        click(t.retryButton());
        EXPECT_EQ(screen.calls, QStringList{u"changePage again -"_s}) << "trying again reads the same page";
    }
}

// A new record needs no page: "anlegen" pressed while the first page is still loading opens one at once, in both
// forms, instead of doing nothing until the list has arrived.
TEST(DataTableState, TheAddButtonOpensANewRecordWhileTheFirstPageLoads)
{
    for (const bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "narrow" : "wide");
        ItemScreen screen(admin(mobile));
        screen.state = {.status = ItemStatus::loading};
        screen.show();
        screen.table.show();
        // Makes sure the click really falls into the load; with a finished page the test would
        // pass without showing anything about loading.
        ASSERT_TRUE(screen.table.page().loading);
        click(screen.table.addButton());
        EXPECT_EQ(screen.calls, QStringList{u"open new"_s});
    }
}

TEST(DataTableSearch, TypingAsksOnceAfterAPauseAndTheFieldKeepsFocus)
{
    ItemScreen screen;
    screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    screen.table.show();
    // Keyboard focus exists only in an active window; without this the check of focusWidget()
    // further down could not hold.
    screen.table.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.table));
    QLineEdit *line = screen.table.searchField()->lineEdit();
    EXPECT_EQ(line->placeholderText(), u"Suche nach einem Kunde"_s);
    line->setFocus();
    QTest::keyClicks(line, u"be"_s);
    EXPECT_TRUE(screen.calls.isEmpty()) << "no query per letter";
    // Waiting ends as soon as the first query arrives, with four times the pause as the limit for
    // a slow machine. The half pause after it gives a second, unwanted query time to show up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.calls.isEmpty(); }, kSearchDelayMs * 4));
    QTest::qWait(kSearchDelayMs / 2);
    EXPECT_EQ(screen.calls, QStringList{u"queryData be typed"_s}) << "one query for the word";
    EXPECT_EQ(QApplication::focusWidget(), line);
    EXPECT_EQ(line->text(), u"be"_s);
    // The filter for "be" leaves Bernd and Berta. The new page was shown from inside the callback,
    // and the field must have kept its text and focus through that.
    EXPECT_EQ(screen.table.model()->rowCount(), 2);
    EXPECT_EQ(screen.table.countLabel()->text(), u"Kunden (2)"_s);

    // Enter asks at once.
    screen.calls.clear();
    // The letter joins the text left from before, so the query is "ber"; this would fail if the
    // update had emptied the field or selected its text.
    QTest::keyClicks(line, u"r"_s);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(screen.calls, QStringList{u"queryData ber typed"_s});
    QTest::qWait(kSearchDelayMs * 2);
    EXPECT_EQ(screen.calls.size(), 1) << "and the pause it cut short asks nothing more";

    // Resetting during a pause: only the reset, never the text typed before it.
    screen.calls.clear();
    // The field now holds "berx" and its query is waiting for the pause to end. The reset has to
    // drop that query, or it would run afterwards and filter the list again.
    QTest::keyClicks(line, u"x"_s);
    click(screen.table.resetButton());
    QTest::qWait(kSearchDelayMs * 2);
    // The two spaces are right: the search text between them is empty.
    EXPECT_EQ(screen.calls, QStringList{u"queryData  reset"_s});
    EXPECT_TRUE(line->text().isEmpty());
    EXPECT_EQ(screen.table.model()->rowCount(), 3);
}

TEST(DataTableSearch, ArticleAndPanelFollowTheSlots)
{
    ItemScreen screen;
    // The article replaces the default "einem" in the placeholder; the noun stays the singular as
    // given.
    screen.base.article = u"einer"_s;
    screen.show();
    EXPECT_EQ(screen.table.searchField()->lineEdit()->placeholderText(), u"Suche nach einer Kunde"_s);
    // isHidden() is asked because this table is never shown: isVisible() would be false with or
    // without a search. The panel disappears once the options carry no queryData.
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
    // A tap on a data cell toggles the selection only if the rows are selectable and a selection
    // is going on. In both other cases it opens the record, even if the screen has a callback for
    // selecting.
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
        // Selectable rows get a checkbox column in front, which moves the data columns by one: the
        // name is then in column 1, and the model has four columns instead of three.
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
    // Row 2, column 0 is the checkbox of Berta. It toggles although this screen has not set
    // selectionActive, unlike a tap on the data cells.
    clickCell(screen.table.tableView(), 2, 0);
    EXPECT_EQ(screen.calls, QStringList{u"select Berta"_s});
    screen.show(); // the list state holder's answer to the selection
    // The pointer is used across further calls of show(), as the table updates this one model and
    // does not replace it.
    DataTableModel *model = screen.table.model();
    EXPECT_EQ(model->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model->rowBackground(2), QColor(0xEE, 0xEE, 0xEE));
    // The click only records a request here; the show() after it plays the arriving page. The mark
    // survives because isSelected is asked again and goes by the record's name, not by its row.
    click(screen.table.reloadButton());
    screen.show();
    EXPECT_EQ(model->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST(DataTableRows, TheRowUnderThePointerIsGreyUntilThePointerLeaves)
{
    applyTheme(lightScheme({}));
    ItemScreen screen;
    // The rows get a colour of their own, so the test can see that grey goes before it and that it
    // comes back afterwards.
    screen.rowColour = QColor(Qt::yellow);
    screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    screen.table.show();
    QTableView *view = screen.table.tableView();
    // Sends the move straight to the viewport, so the test does not depend on the real pointer.
    // The position is in viewport coordinates, as visualRect() gives it.
    const auto moveTo = [view](QPoint position) {
        QMouseEvent move(QEvent::MouseMove, position, view->viewport()->mapToGlobal(position), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
    };
    moveTo(view->visualRect(view->model()->index(1, 1)).center());
    EXPECT_EQ(screen.table.model()->rowBackground(1), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(screen.table.model()->rowBackground(0), QColor(Qt::yellow));
    // The three rows do not fill a table 800 pixels high, so this point lies on no row. The
    // pointer is still inside the viewport, yet the grey has to go.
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
    // Alpha decides: a colour with alpha 0 counts as none, while alpha 1 is already passed on
    // unchanged. The first case has no colour callback at all.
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
            // The narrow form has no rows in a view, so the same colour shows as the border of the
            // card.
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
    // The buttons appear only if three conditions meet: an administrator, no hideCsvButtons and
    // the wide form. Each of the last three cases breaks one of them.
    const Case cases[] = {{true, false, false, true},
                          {false, false, false, false},
                          {true, true, false, false},
                          {true, false, true, false}};
    for (const Case &c : cases) {
        DataTableEnvironment environment = admin(c.mobile);
        // Replaces the administrator answer from the helper; the case is captured by copy.
        environment.isAdmin = [c] { return c.admin; };
        ItemScreen screen(environment);
        screen.base.hideCsvButtons = c.hide;
        // The co_return makes the lambda a coroutine of the type the option expects. Neither
        // handler suspends, so its entry is in the list as soon as the click returns.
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
    // Reads the local variable at each question, so the test can let the statistics document
    // appear later without building a new table.
    environment.hasStatisticDocument = [&] { return statistics; };
    ItemScreen screen(environment);
    // The label replaces the singular in the add button, and the title below replaces the heading.
    screen.base.addLabel = u"Lieferung"_s;
    screen.base.title = u"Warenwirtschaft"_s;
    screen.base.showBackButton = true;
    screen.base.statisticElements = [] { return QList<QWidget *>{new QLabel(u"42"_s)}; };
    screen.show();
    screen.table.show();
    CustomDataTable &t = screen.table;
    EXPECT_EQ(t.titleLabel()->text(), u"Warenwirtschaft"_s);
    EXPECT_EQ(t.addButton()->shownText(), u"Lieferung anlegen"_s);
    // The screen offers a statistics element, but the row stays hidden as long as no statistics
    // document exists.
    EXPECT_FALSE(t.statisticsRow()->isVisible());
    click(t.backButton());
    EXPECT_TRUE(settingsOpened);
    click(t.addButton());
    EXPECT_EQ(screen.calls, QStringList{u"open new"_s});

    // The new answer and options take effect at the show() below, which has to bring up the row on
    // the same table.
    statistics = true;
    screen.base.addEnabled = false;
    screen.base.extraAddButtons = [] { return QList<QWidget *>{new QToolButton, new QToolButton}; };
    screen.show();
    // Lets the layout run before positions are read; the extra buttons have only just been added.
    QCoreApplication::processEvents();
    // The extra buttons stand right before the add button.
    const QRect extra = t.extraButtonRow()->geometry();
    EXPECT_TRUE(t.extraButtonRow()->isVisible());
    // The two checks together mean directly before: no overlap with the add button, and a gap of
    // less than 20 pixels.
    EXPECT_LE(extra.right(), t.addButton()->geometry().left());
    EXPECT_LT(t.addButton()->geometry().left() - extra.right(), 20);
    EXPECT_TRUE(t.statisticsRow()->isVisible());
    EXPECT_EQ(findFirstTextInWidget(t.statisticsRow()), u"42"_s);
    click(t.addButton());
    // The one entry is from the first click, made while the button was enabled; the second click
    // must add none.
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
    // Bernd loses his city before the first show(), for the check of the empty card line below.
    screen.all[1].city.clear();
    screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    screen.table.show();
    CustomDataTable &t = screen.table;
    ASSERT_TRUE(t.isMobile());
    // The narrow form does not build these parts at all, so their getters answer null; code that
    // serves both forms has to check for that.
    EXPECT_EQ(t.tableView(), nullptr);
    EXPECT_EQ(t.pageIndicator(), nullptr);
    EXPECT_EQ(t.resetButton(), nullptr);
    // Both stay hidden although this user is an administrator, an export handler is given and a
    // statistics document exists: the narrow form alone decides.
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
    // Without a value the column's name is left out too, but the line itself stays, so the card
    // keeps its number of lines.
    EXPECT_EQ(lines(1), (QStringList{u"Name:  Bernd"_s, QString()}));
    click(t.cards().at(2));
    EXPECT_EQ(screen.calls, QStringList{u"open Berta"_s});

    // A load keeps the cards of the last page in place under the busy bar.
    screen.state.status = ItemStatus::loading;
    // The loading state even brings an empty list, which must not clear the cards. They also stay
    // usable: the click below still opens Bernd.
    screen.state.data = QList<Item>{};
    screen.show();
    EXPECT_EQ(t.cards().size(), 3);
    EXPECT_TRUE(t.loadingIndicator()->isVisible());
    click(t.cards().at(1));
    EXPECT_EQ(screen.calls, (QStringList{u"open Berta"_s, u"open Bernd"_s}));
}

TEST(FirstTextInWidget, DepthFirstInLayoutOrderAtMostFourLevelsDown)
{
    // A chain of plain widgets `levels` deep with a label at the bottom.
    const auto nested = [](int levels, const QString &text) {
        // The returned root has no parent and owns the whole chain; the caller puts it into a
        // unique_ptr.
        auto *root = new QWidget;
        QWidget *parent = root;
        for (int i = 0; i < levels; ++i) {
            auto *child = new QWidget(parent);
            // The layout is set on the parent by its constructor, so layout() on the next line
            // already returns it.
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
    // With 0 levels the label is a direct child of the root. With 3 it lies four steps down, the
    // deepest place still searched; with 4 it lies five steps down and is not found.
    const Case cases[] = {{0, u"a"_s}, {3, u"a"_s}, {4, std::nullopt}, {6, std::nullopt}};
    for (const Case &c : cases) {
        std::unique_ptr<QWidget> root(nested(c.levels, u"a"_s));
        EXPECT_EQ(findFirstTextInWidget(root.get()), c.text) << c.levels;
    }

    // The empty label stands before the one with text, so the search has to end there and not go
    // on to the later one. An empty text differs from nullopt, which means that no text was found.
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *picture = new QLabel;
    picture->setPixmap(QPixmap(4, 4));
    layout->addWidget(picture);
    layout->addWidget(new QWidget);
    layout->addWidget(new QLabel(QString()));
    layout->addWidget(new QLabel(u"später"_s));
    EXPECT_EQ(findFirstTextInWidget(&row), QString()); // an empty text is an answer
    // A null pointer is allowed and gives the same answer as a widget without text.
    EXPECT_EQ(findFirstTextInWidget(nullptr), std::nullopt);
}

} // namespace

namespace {

// What the model announced to its view, in order.
QStringList announcements(DataTableModel &model, const std::function<void()> &change)
{
    // Runs one change and writes down the model's signals as they come. "changed 1 2-2" reads as
    // row 1, columns 2 to 2; "removed 2-2" names the first and last row.
    QStringList said;
    const QList<QMetaObject::Connection> connections{
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex &from, const QModelIndex &to) {
                             said << u"changed %1 %2-%3"_s.arg(from.row()).arg(from.column()).arg(to.column());
                         }),
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted,
            [&](const QModelIndex &, int first, int last) { said << u"inserted %1-%2"_s.arg(first).arg(last); }),
        QObject::connect(
            &model, &QAbstractItemModel::rowsRemoved,
            [&](const QModelIndex &, int first, int last) { said << u"removed %1-%2"_s.arg(first).arg(last); }),
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { said << u"reset"_s; })};
    change();
    // The lambdas refer to variables of this function, so they must be disconnected before it
    // returns; a later signal would otherwise write into a list that is gone.
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    return said;
}

DataTableModel::Row textRow(const QString &name, const QString &city)
{
    DataTableModel::Row row;
    row.cells = {{.text = name}, {.text = city}};
    return row;
}

} // namespace

TEST(DataTableModelUpdate, AnotherPageAnnouncesOnlyWhatLooksDifferent)
{
    const QList<DataColumn> columns{{u"Name"_s}, {u"Ort"_s}};
    const QList<DataTableModel::Row> page{textRow(u"Anna"_s, u"Köln"_s), textRow(u"Bernd"_s, u"Bonn"_s),
                                          textRow(u"Berta"_s, u"Essen"_s)};
    struct Case
    {
        const char *name;
        std::function<void(QList<DataColumn> &, QList<DataTableModel::Row> &)> change;
        QStringList expected;
    };
    // The columns in the expected texts count the checkbox column as 0, so the city, cells[1], is
    // column 2. Selecting or colouring changes the look of the whole row and announces 0-2. On a
    // shorter page the removal comes before the changes to the rows that stay. A changed column
    // label cannot be announced row by row and resets the model.
    const Case cases[] = {
        {"the same page again", [](auto &, auto &) {}, {}},
        {"one city", [](auto &, auto &rows) { rows[1].cells[1].text = u"Bad Honnef"_s; }, {u"changed 1 2-2"_s}},
        {"one name turns bold", [](auto &, auto &rows) { rows[2].cells[0].bold = true; }, {u"changed 2 1-1"_s}},
        {"a row selected", [](auto &, auto &rows) { rows[0].selected = true; }, {u"changed 0 0-2"_s}},
        {"a row coloured", [](auto &, auto &rows) { rows[2].color = QColor(Qt::red); }, {u"changed 2 0-2"_s}},
        {"a shorter page",
         [](auto &, auto &rows) {
             rows.removeLast();
             rows[0].cells[0].text = u"Anja"_s;
         },
         {u"removed 2-2"_s, u"changed 0 1-1"_s}},
        {"a longer page",
         [](auto &, auto &rows) { rows.append(textRow(u"Carla"_s, u"Trier"_s)); },
         {u"inserted 3-3"_s}},
        {"other columns", [](auto &cols, auto &) { cols[1].label = u"Stadt"_s; }, {u"reset"_s}},
    };
    for (const Case &c : cases) {
        DataTableModel model;
        // The first page is set before anyone listens, so its own signals do not appear in the
        // comparison.
        model.setPage(true, columns, page);
        QList<DataColumn> nextColumns = columns;
        QList<DataTableModel::Row> nextRows = page;
        c.change(nextColumns, nextRows);
        EXPECT_EQ(announcements(model, [&] { model.setPage(true, nextColumns, nextRows); }), c.expected) << c.name;
        // Right signals are not enough: number and content of the rows must match the new page
        // too. Column 2 is the city here.
        ASSERT_EQ(model.rowCount(), nextRows.size()) << c.name;
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.index(row, 2).data().toString(), nextRows[row].cells[1].text) << c.name;
    }
}

TEST(DataTableRows, ALoadKeepsTheShownRowsAndTheirControlsUntilTheNextPageArrives)
{
    ItemScreen screen;
    screen.state = {.status = ItemStatus::loaded, .data = screen.all, .offset = 0, .totalDocumentCount = 3};
    // The city as a control, as the invoice list shows its amounts.
    RecordCallbacks<Item> callbacks = screen.callbacks();
    // Each city cell brings a function that builds its control. It holds a copy of the city,
    // because the reference to the item ends with this call while the function may run later.
    callbacks.cellGenerator = [](const Item &item) {
        return QList<DataCell>{
            {.text = item.name},
            {.text = item.city, .widget = [city = item.city] { return static_cast<QWidget *>(new QLabel(city)); }},
            {.text = u"✎"_s}};
    };
    // Calls showState directly, since the screen's own show() would build its usual callbacks and
    // lose the changed cells.
    auto show = [&] { screen.table.showState(screen.state, ItemStatus::loading, screen.options(), callbacks); };
    show();
    screen.table.show();
    CustomDataTable &t = screen.table;
    QTableView *view = t.tableView();
    // A QPointer turns null when its widget is deleted. It can therefore show below whether the
    // control in Bernd's row was kept or built anew.
    const QPointer<QWidget> bonn = view->indexWidget(t.model()->index(1, 1));
    ASSERT_TRUE(bonn);

    // A loading state without records: the page stays, with a slim bar at its top edge instead of a blank table.
    screen.state = {.status = ItemStatus::loading, .offset = 0, .totalDocumentCount = 3};
    show();
    EXPECT_EQ(t.model()->rowCount(), 3);
    EXPECT_TRUE(t.loadingIndicator()->isVisible());
    EXPECT_EQ(t.loadingIndicator()->y(), 0);
    EXPECT_FALSE(t.emptyBox()->isVisible());
    clickCell(view, 1, 0);
    EXPECT_EQ(screen.calls, QStringList{u"open Bernd"_s}) << "a tap still opens the record that is shown";

    // The next page reuses the rows: the control of an unchanged cell stays, a changed one is built anew.
    screen.state = {.status = ItemStatus::loaded,
                    .data = QList<Item>{{u"Anja"_s, u"Köln"_s}, {u"Bernd"_s, u"Bonn"_s}},
                    .offset = 0,
                    .totalDocumentCount = 2};
    show();
    EXPECT_EQ(t.model()->rowCount(), 2);
    EXPECT_FALSE(t.loadingIndicator()->isVisible());
    EXPECT_EQ(t.model()->index(0, 0).data().toString(), u"Anja"_s);
    // Row 1 is Bernd in Bonn on both pages, so the very same widget must still be there. In row 0
    // only the name changed, and its city control must still be present with the right text.
    EXPECT_EQ(view->indexWidget(t.model()->index(1, 1)), bonn.data());
    ASSERT_NE(qobject_cast<QLabel *>(view->indexWidget(t.model()->index(0, 1))), nullptr);
    EXPECT_EQ(qobject_cast<QLabel *>(view->indexWidget(t.model()->index(0, 1)))->text(), u"Köln"_s);

    // A page without records after a load shows the empty box, not the old rows.
    screen.state = {.status = ItemStatus::loaded, .data = QList<Item>{}, .offset = 0, .totalDocumentCount = 0};
    show();
    EXPECT_EQ(t.model()->rowCount(), 0);
    EXPECT_TRUE(t.emptyBox()->isVisible());
}

TEST(DataTableRows, SelectionBoxesReadInBothThemes)
{
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        const ColorScheme &scheme = currentScheme();
        // The colour of the card behind the table is not the same entry in both themes: white in
        // the light one, onPrimaryContainer in the dark one.
        const QColor card = dark ? scheme.onPrimaryContainer : QColor(Qt::white);
        ItemScreen screen;
        screen.selecting = true;
        screen.base.selectable = true;
        // Makes row 1 the ticked box, while row 0 stays empty; the checks below compare these two.
        screen.selected = {u"Bernd"_s};
        screen.state = {.status = ItemStatus::loaded, .data = screen.all, .offset = 0, .totalDocumentCount = 3};
        screen.show();
        screen.table.show();
        QTableView *view = screen.table.tableView();
        // The whole page, so the card shows through the table where nothing is drawn.
        const QImage shot = screen.table.grab().toImage();
        // Cell positions are relative to the viewport, but the picture shows the whole table, so
        // each point has to be mapped before a pixel is read.
        const auto middleOf = [&](int row) {
            return view->viewport()->mapTo(&screen.table, view->visualRect(view->model()->index(row, 0)).center());
        };
        // Inside the box, clear of the tick.
        const auto centre = [&](int row) { return shot.pixelColor(middleOf(row) - QPoint(0, 4)); };
        // Goes left from the middle by half the box less one pixel, which lands on the frame at
        // its left edge.
        const auto frame = [&](int row) {
            return shot.pixelColor(middleOf(row) - QPoint(SelectionBoxDelegate::kBoxSize / 2 - 1, 0));
        };
        // Adds up the differences of red, green and blue, from 0 for equal colours to 765 for
        // black and white. White against the grey EEEEEE gives 3 * 17 = 51. The limits of 30 and
        // 60 leave room for smoothed edges.
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // An empty box shows the card through it, framed in a grey that stands out from the card.
        EXPECT_LT(distance(centre(0), card), 30) << "dark " << dark;
        EXPECT_GT(distance(frame(0), card), 60) << "dark " << dark;
        // A ticked box is filled with the primary colour (the row itself is drawn in the selection grey).
        EXPECT_LT(distance(frame(1), scheme.primary), 60) << "dark " << dark;
        EXPECT_GT(distance(centre(1), centre(0)), 60) << "dark " << dark;
    }
    // The theme belongs to the whole application, so the dark one from the last round would reach
    // into later tests.
    applyTheme(lightScheme({}));
}

TEST(DataTableControls, ControlsHandedBackStayPutAndANewPageRepaintsOnlyTheRows)
{
    DataTableEnvironment environment = admin();
    // Without a pause the search for the typed letter is not held back, and the test need not wait
    // for it.
    environment.searchDelayMs = 0;
    ItemScreen screen(environment);
    // A screen that keeps its controls: the same widgets at every update.
    const QPointer<QToolButton> filter = new QToolButton;
    const QPointer<QToolButton> extra = new QToolButton;
    const QPointer<QLabel> figure = new QLabel(u"42"_s);
    screen.base.filterButtonsGenerator = [&] { return QList<QWidget *>{filter}; };
    screen.base.extraAddButtons = [&] { return QList<QWidget *>{extra}; };
    screen.base.statisticElements = [&] { return QList<QWidget *>{figure}; };
    screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    screen.table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.table));
    // Places and paint events are compared from here on, so a layout still under way would count
    // as a change.
    ASSERT_TRUE(corvalind::testing::atRest(screen.table)) << "laid out before its places are taken";
    CustomDataTable &t = screen.table;
    const QRect filterAt = filter->geometry();

    // Typing "B": the list goes through its loading state and a page of the same size arrives. On screen only the
    // field with its new letter and the rows change.
    screen.all = {{u"Anna"_s, u"Köln"_s}, {u"Bernd"_s, u"Bonn"_s}, {u"Berta"_s, u"Essen"_s}, {u"Bodo"_s, u"Ulm"_s}};
    const QList<QWidget *> watched{filter,          extra,
                                   figure,          t.addButton(),
                                   t.resetButton(), t.titleLabel(),
                                   t.countLabel(),  t.previousButton(),
                                   t.nextButton(),  t.pageIndicator()};
    // The counters start only now, with the table at rest, so the paint events of the first
    // display are not counted.
    std::vector<std::unique_ptr<corvalind::testing::EventCounter>> counters;
    for (QWidget *widget : watched)
        counters.push_back(std::make_unique<corvalind::testing::EventCounter>(widget, QEvent::Paint));
    screen.state.status = ItemStatus::loading;
    screen.show();
    QCoreApplication::processEvents();
    QTest::keyClicks(t.searchField()->lineEdit(), u"B"_s);
    // Back to loaded: the controls have now been handed over several times, and none of these
    // updates may repaint them.
    screen.state.status = ItemStatus::loaded;
    screen.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(t.model()->rowCount(), 3);
    ASSERT_EQ(t.model()->index(2, 0).data().toString(), u"Bodo"_s);
    // Zero is meant strictly: a control that is taken out and put back, or gets its old text set
    // again with a repaint, would show up here.
    for (qsizetype i = 0; i < watched.size(); ++i)
        EXPECT_EQ(counters[i]->count(), 0) << watched[i]->metaObject()->className() << " " << i;
    ASSERT_TRUE(filter && extra && figure);
    EXPECT_EQ(filter->geometry(), filterAt);
    EXPECT_TRUE(filter->isVisible() && extra->isVisible() && figure->isVisible());

    // A control that is not handed back goes; the one handed back stays where it was, a new one joins after it.
    const QPointer<QToolButton> second = new QToolButton;
    screen.base.filterButtonsGenerator = [&] { return QList<QWidget *>{filter, second}; };
    screen.base.extraAddButtons = [] { return QList<QWidget *>{}; };
    screen.show();
    // processEvents() does not carry out deletions asked for with deleteLater(), so they are sent
    // explicitly; otherwise the check of the extra button could find it still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(extra) << "a control no longer handed back is deleted";
    EXPECT_FALSE(t.extraButtonRow()->isVisible());
    ASSERT_TRUE(filter && second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(filter->geometry(), filterAt);
    EXPECT_LT(filter->geometry().right(), second->geometry().left());
}

TEST(DataTableLook, PageCardAndRowsFollowAChangeOfTheme)
{
    applyTheme(lightScheme({}));
    ItemScreen screen;
    screen.state = {.data = QList<Item>{{u"Anna"_s, u"Köln"_s}}, .offset = 0, .totalDocumentCount = 1};
    screen.show();
    screen.table.show();
    QWidget *rows = screen.table.tableView()->viewport();
    // The table starts in the light theme, so dark comes first and each round is a real change.
    // The last round leaves the light theme in place. The table is not shown again in between: it
    // has to follow the theme by itself.
    for (const bool dark : {true, false}) {
        applyTheme(schemeFor({}, dark));
        const QImage shot = screen.table.grab().toImage();
        // Below the only row the card shows; outside the cards, the page.
        const QPoint belowRows = rows->mapTo(&screen.table, QPoint(rows->width() / 2, rows->height() - 4));
        const QColor card = dark ? currentScheme().onPrimaryContainer : QColor(Qt::white);
        EXPECT_EQ(shot.pixelColor(belowRows), card) << "dark " << dark;
        EXPECT_EQ(shot.pixelColor(4, shot.height() - 3), currentScheme().surface) << "dark " << dark;
    }
}

TEST(DataTableLook, CellsDrawTheirTextColourAndPictureUnderTheApplicationsStyleSheet)
{
    applyTheme(lightScheme({}));
    ItemScreen screen;
    QPixmap square(16, 16);
    square.fill(QColor(0, 200, 0));
    const QColor ink(200, 0, 0);
    RecordCallbacks<Item> callbacks = screen.callbacks();
    callbacks.cellGenerator = [&](const Item &item) {
        // Full blocks before the name give large areas of exactly the text colour; the smoothed
        // edges of ordinary letters would match it in too few pixels.
        return QList<DataCell>{
            {.text = u"████"_s + item.name, .color = ink, .bold = true}, {.icon = QIcon(square)}, {.text = u"✎"_s}};
    };
    screen.state = {.data = QList<Item>{{u"Anna"_s, u"Köln"_s}}, .offset = 0, .totalDocumentCount = 1};
    screen.table.showState(screen.state, ItemStatus::loading, screen.options(), callbacks);
    screen.table.show();
    QTableView *view = screen.table.tableView();
    // The viewport is grabbed alone, so the cell rectangles fit the picture without mapping.
    const QImage rows = view->viewport()->grab().toImage();
    const auto countOf = [&](const QRect &cell, const QColor &color) {
        int count = 0;
        // bottom() and right() of a QRect are the last pixels still inside it, so both loops
        // include them.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                count += rows.pixelColor(x, y) == color ? 1 : 0;
        return count;
    };
    const QRect text = view->visualRect(view->model()->index(0, 0));
    const QRect picture = view->visualRect(view->model()->index(0, 1));
    EXPECT_GT(countOf(text, ink), 50) << "the text in its own colour";
    // The count must be exact: 256 pixels of pure green. A picture that is scaled, tinted or cut
    // off would give another number.
    EXPECT_EQ(countOf(picture, QColor(0, 200, 0)), 16 * 16) << "the whole picture";
}

TEST(DataTableControls, RowsWithoutControlsTakeNoRoom)
{
    ItemScreen screen(admin());
    screen.state = {.data = screen.all, .offset = 0, .totalDocumentCount = 3};
    screen.show();
    screen.table.show();
    // Visibility and positions are read next, so the layout has to be finished first.
    QCoreApplication::processEvents();
    CustomDataTable &t = screen.table;
    EXPECT_FALSE(t.filterRow()->isVisible());
    EXPECT_FALSE(t.extraButtonRow()->isVisible());
    EXPECT_FALSE(t.statisticsRow()->isVisible());
    // The reset button follows the search field at the row's spacing, with no empty filter row between them.
    const QRect field = t.searchField()->geometry();
    // right() is the last pixel of the field, hence the 1: with the field ending at 299 and the
    // button starting at 316, the gap is 316 - 299 - 1 = 16. An empty row left in between would
    // add a second spacing.
    EXPECT_EQ(t.resetButton()->geometry().left() - field.right() - 1, 16);
}
