// The fault list against the local server, offscreen: index order with repeated indexes, the word search
// over index and name, paging, the realtime reload of the page and search shown, the export of the whole
// catalogue, and that the editor opens while the list reloads at once.
#include "components/container_icon_button.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "features/errors/blocs/error_bloc.h"
#include "features/errors/error_fixture.h"
#include "features/errors/screens/errors_screen.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Drives the fault list through its bloc and reads the result twice, from the bloc's state and
// from the widgets of the screen. A test stores faults through the base fixture's repository,
// opens the screen if it needs one, then sends events with `load` or clicks a button and waits
// until the bloc is idle. The screen and the tests share one bloc, so a test that replaces
// `m_bloc` has to do it before `open`, which hands the current one to the new screen. Opening the
// editor is replaced by a hook that records its arguments.
class ErrorListTest : public ErrorCatalogueTest
{
protected:
    void SetUp() override
    {
        // The base creates `m_errors`, which the bloc takes in its constructor, so it has to run
        // first.
        ErrorCatalogueTest::SetUp();
        m_bloc = std::make_shared<ErrorBloc>(m_errors);
    }
    void TearDown() override
    {
        // Taken down in reverse order of use: the screen before the bloc it shows, and both before
        // the base lets go of the repository and ends the shop.
        m_screen.reset();
        m_bloc.reset();
        ErrorCatalogueTest::TearDown();
    }

    // The list page of an administrator; the editor hook records what it is asked to open and stays open
    // until `m_editorOpen` is cleared.
    ErrorsScreen &open(bool withEditor = true, bool admin = true)
    {
        // `admin` is captured by value, because the screen keeps the callback after `open` has
        // returned.
        ErrorsScreenInputs inputs{.environment = {.searchDelayMs = 0, .isAdmin = [admin] { return admin; }}};
        if (withEditor)
            inputs.routeToError = [this](QWidget *, ErrorRouteArguments arguments) -> QCoro::Task<> {
                // No suspension lies between these two lines, so a test that sees the new entry in
                // `m_opened` also finds `m_editorOpen` set.
                m_opened << arguments;
                m_editorOpen = true;
                // Each sleep hands control back to the event loop, so the list can reload while
                // the editor counts as open. A loop without it would block the test for good.
                while (m_editorOpen)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            };
        m_screen = std::make_unique<ErrorsScreen>(m_bloc, std::move(inputs));
        m_screen->resize(1300, 900);
        m_screen->show();
        return *m_screen;
    }

    // Sends one load event and waits until it is handled. A failed load also ends idle, so callers
    // check the status themselves.
    const ErrorState &load(error_list::LoadError event)
    {
        m_bloc->add(std::move(event));
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns one. After a timeout the test goes on with the state reached so
        // far.
        EXPECT_TRUE(waitUntil([&] { return m_bloc->isIdle(); }));
        return m_bloc->state();
    }

    // Reads the model and not the painted view, so rows scrolled out of sight count too, but only
    // those of the page loaded.
    QStringList column(int column) const
    {
        QStringList texts;
        const DataTableModel *model = m_screen->table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }

    // The separator keeps the texts of neighbouring labels from running together into a match that
    // no single label shows.
    QString emptyText() const
    {
        QStringList texts;
        for (const QLabel *label : m_screen->table()->emptyBox()->findChildren<QLabel *>())
            texts << label->text();
        return texts.join(u'|');
    }

    std::shared_ptr<ErrorBloc> m_bloc;
    std::unique_ptr<ErrorsScreen> m_screen;
    // One entry per opening, in order and never cleared, so tests wait for the size to reach 1, 2
    // and 3.
    QList<ErrorRouteArguments> m_opened;
    // Set by the hook and cleared by the test, which lets the waiting hook return.
    bool m_editorOpen = false;
};

TEST_F(ErrorListTest, ListsInIndexOrderSearchesIndexAndNameAndPages)
{
    // Stored from 26 down to 1, so the order of insertion cannot pass for index order. Odd indexes
    // become Display, even ones Akku.
    for (int i = 26; i >= 1; --i)
        stored(i, i % 2 ? u"Display %1"_s.arg(i) : u"Akku %1"_s.arg(i));
    stored(3, u"Kamera"_s); // an index used twice: both are kept and listed
    ErrorsScreen &screen = open();
    CustomDataTable *table = screen.table();
    ASSERT_EQ(load({}).status, ErrorStatus::loaded);
    EXPECT_EQ(table->titleLabel()->text(), u"Fehler"_s);
    EXPECT_EQ(table->countLabel()->text(), u"Fehler (27)"_s);
    EXPECT_EQ(table->searchField()->lineEdit()->placeholderText(), u"Suche nach einem Fehler"_s);
    EXPECT_FALSE(table->backButton()->isHidden()) << "back to the settings";
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"Index"_s);
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"Bezeichnung"_s);
    EXPECT_EQ(table->model()->rowCount(), 25);
    EXPECT_EQ(column(0).mid(0, 5), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"3"_s, u"4"_s}));
    const QStringList firstPage = column(1);
    // Rows 2 and 3 both have index 3 and no fixed order between them, hence the comparison as
    // sets.
    EXPECT_EQ(QSet<QString>(firstPage.begin() + 2, firstPage.begin() + 4),
              (QSet<QString>{u"Display 3"_s, u"Kamera"_s}));

    QTest::mouseClick(table->nextButton(), Qt::LeftButton);
    // The offset is part of the condition because an idle bloc alone would also fit the first
    // page.
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().offset == 25; }));
    // The second fault of index 3 moves the rest down by one: the first 25 rows end at index 24,
    // which leaves 25 and 26.
    EXPECT_EQ(column(0), (QStringList{u"25"_s, u"26"_s}));

    struct Case
    {
        QString query;
        QStringList names; // in index order
    };
    // Kamera has no 3 in its name and is found by its index alone, while 13 and 23 match by name.
    // For "Akku 1" the odd numbers 11 to 19 drop out, as they are Display.
    const Case searches[] = {
        // A number matches the index or a name containing it.
        {u"3"_s, {u"Display 3"_s, u"Kamera"_s, u"Display 13"_s, u"Display 23"_s}},
        // Every word must match.
        {u"Akku 1"_s, {u"Akku 10"_s, u"Akku 12"_s, u"Akku 14"_s, u"Akku 16"_s, u"Akku 18"_s}},
        {u"  kamera  "_s, {u"Kamera"_s}},
        {u"Zahnrad"_s, {}},
    };
    for (const Case &c : searches) {
        SCOPED_TRACE(c.query.toStdString());
        const ErrorState &state = load({.query = c.query});
        ASSERT_EQ(state.status, ErrorStatus::loaded);
        QStringList names = namesOf(*state.data);
        // Only the first two are sorted, so the order of the others is still checked.
        if (c.query == u"3"_s) // the two faults of index 3 come in either order
            std::sort(names.begin(), names.begin() + 2);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(state.totalDocumentCount, c.names.size());
        EXPECT_EQ(state.offset, 0) << "a search starts on the first page";
    }
    // The last search found nothing, so the table is in its empty state here; another case at the
    // end of the array would change that.
    EXPECT_EQ(table->countLabel()->text(), u"Fehler (0)"_s);
    EXPECT_TRUE(emptyText().contains(u"Keine Fehler"_s)) << emptyText().toStdString();

    // "Zurücksetzen" empties the search and shows the first page of everything.
    QTest::mouseClick(table->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().totalDocumentCount == 27; }));
    // The fallback tells a missing query from an empty one: after the reset the query is present
    // and empty.
    EXPECT_EQ(m_bloc->state().query.value_or(u"?"_s), QString());
}

TEST_F(ErrorListTest, ARealtimeChangeReloadsThePageAndSearchShown)
{
    for (int i = 1; i <= 30; ++i)
        stored(i, u"Akku %1"_s.arg(i));
    // Lies outside the search, so a reload that lost the query would count one fault too many.
    stored(31, u"Display"_s);
    m_bloc->add(error_list::ErrorSubscribe{});
    load({.query = u"Akku"_s});
    // Sends no query, yet the search stays: 30 matches leave 5 for this page, where the whole
    // catalogue of 31 would leave 6.
    const ErrorState &shown = load({.offset = 25}); // the second page of the search
    ASSERT_EQ(shown.offset, 25);
    ASSERT_EQ(shown.data->size(), 5);

    // Another device adds a fault that the search finds.
    AppwriteErrorRepository elsewhere(server().ownerScope(shop()));
    Error added;
    added.index = 40;
    added.name = u"Akku (Zelle)"_s;
    // Keeps the fault as the server returned it, since the deletion below is given this object.
    added = await(elsewhere.createError(added));
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().totalDocumentCount == 31; }));
    EXPECT_EQ(m_bloc->state().offset, 25);
    EXPECT_EQ(m_bloc->state().query, u"Akku"_s);
    // Index 40 sorts behind 1 to 30, so the new fault ends up last on the second page.
    EXPECT_EQ(namesOf(*m_bloc->state().data).last(), u"Akku (Zelle)"_s);

    // Its deletion reaches the list the same way.
    await(elsewhere.deleteError(added));
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().totalDocumentCount == 30; }));
    EXPECT_EQ(m_bloc->state().offset, 25);
    EXPECT_EQ(m_bloc->state().data->size(), 5);
}

TEST_F(ErrorListTest, ExportWritesTheWholeCatalogueWhateverTheSearch)
{
    // Stored before index 1, so the order of the lines in the file has to come from the index.
    stored(2, u"Akku"_s, 9);
    stored(1, u"Display; gebrochen"_s); // the separator inside a name
    ErrorsScreen &screen = open();
    load({.query = u"Akku"_s});
    ASSERT_FALSE(screen.table()->exportButton()->isHidden());
    QTest::mouseClick(screen.table()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().status == ErrorStatus::csvSuccess; }));
    EXPECT_EQ(m_bloc->state().csvData->size(), 3) << "header and both faults, not the search result";
    EXPECT_TRUE(noticeTexts(&screen).contains(u"Exportiert: Die CSV Datei wurde im Downloads Ordner gespeichert"_s));

    const QStringList files = QDir(AppPaths::downloads()).entryList({u"Fehler_*.csv"_s}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(AppPaths::downloads()).filePath(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the piece behind a final line break, which would otherwise count
    // as a fourth line.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(u"fehler-Index;fehler-Bezeichnung;fehler-Anzahl-Reparaturen;fehler-ID"_s));
    // A name with the separator in it is quoted. The comparison stops before the ID, which differs
    // from run to run.
    EXPECT_TRUE(lines[1].startsWith(u"1;\"Display; gebrochen\";0;"_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(u"2;Akku;9;"_s)) << lines[2].toStdString();
}

TEST_F(ErrorListTest, FailuresAreShownInGermanAndTheListStartsOver)
{
    // A device without a session: the backend refuses every read of the shop's faults.
    appwrite::Client guest(server().clientSettings());
    // Replaced before `open`, so the screen shows the bloc of the guest; `m_errors` keeps the
    // shop's own scope.
    m_bloc = std::make_shared<ErrorBloc>(std::make_shared<AppwriteErrorRepository>(scopeOf(guest)));
    ErrorsScreen &screen = open();
    const ErrorState &failed = load({.query = u"Akku"_s});
    ASSERT_EQ(failed.status, ErrorStatus::error);
    EXPECT_FALSE(failed.data.has_value());
    EXPECT_FALSE(failed.query.has_value()) << "the next request starts without the search";
    EXPECT_EQ(screen.table()->countLabel()->text(), u"Fehler (0)"_s);
    const QStringList loadNotices = noticeTexts(&screen).filter(u"Fehler: "_s);
    ASSERT_EQ(loadNotices.size(), 1) << noticeTexts(&screen).join(u" | "_s).toStdString();
    EXPECT_EQ(loadNotices.front(), u"Fehler: Die Fehler konnten nicht geladen werden."_s) << "no raw failure text";

    m_bloc->add(error_list::ExportCsvError{});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().status == ErrorStatus::error; }));
    // The failed load had already set the status to error, so it is the message that identifies
    // the failed export.
    EXPECT_TRUE(m_bloc->state().message->startsWith(u"CSV Datei konnte nicht erstellt werden ("_s))
        << m_bloc->state().message->toStdString();
    EXPECT_TRUE(QDir(AppPaths::downloads()).entryList({u"Fehler_*.csv"_s}, QDir::Files).isEmpty());
}

TEST_F(ErrorListTest, TheEditorOpensFromEveryRowAndTheListReloadsAtOnce)
{
    for (int i = 1; i <= 30; ++i)
        stored(i, u"Akku %1"_s.arg(i));
    ErrorsScreen &screen = open();
    CustomDataTable *table = screen.table();
    load({.query = u"Akku"_s});
    // Starts on the second page, so that the return to offset 0 after the add button can be seen.
    ASSERT_EQ(load({.offset = 25}).offset, 25);

    // The add button: a new fault, and the first page of the search while the editor is still open.
    QTest::mouseClick(table->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_opened.size() == 1; }));
    EXPECT_FALSE(m_opened[0].error.has_value());
    EXPECT_FALSE(m_opened[0].closeOnSave);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().offset == 0; }));
    // The hook is still waiting, so the reload did not depend on the editor being closed.
    EXPECT_TRUE(m_editorOpen);
    EXPECT_EQ(m_bloc->state().query, u"Akku"_s) << "the search is kept";
    m_editorOpen = false;

    // A tap on a row and the row's pencil open that fault.
    table->activateRow(1);
    ASSERT_TRUE(waitUntil([&] { return m_opened.size() == 2; }));
    EXPECT_EQ(m_opened[1].error->name, u"Akku 2"_s);
    m_editorOpen = false;
    QTableView *view = table->tableView();
    const QModelIndex pencil = table->model()->index(2, table->model()->columnCount() - 1);
    // Item views take mouse events on their viewport, and `visualRect` is in viewport coordinates.
    // The pencil sits in the last column.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(pencil).center());
    ASSERT_TRUE(waitUntil([&] { return m_opened.size() == 3; }));
    EXPECT_EQ(m_opened[2].error->name, u"Akku 3"_s);
    EXPECT_EQ(m_opened[2].error->id, m_bloc->state().data->at(2).id);
    m_editorOpen = false;
}

TEST_F(ErrorListTest, WithoutEditorOrImportTheListSaysSo)
{
    stored(1, u"Akku"_s);
    ErrorsScreen &screen = open(false);
    load({});
    QTest::mouseClick(screen.table()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return noticeTexts(&screen).contains(
            u"Nicht verfügbar: Der Fehler-Editor ist noch nicht Teil der Anwendung."_s);
    }));
    QTest::mouseClick(screen.table()->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return noticeTexts(&screen).contains(u"Nicht verfügbar: Der CSV-Import ist noch nicht Teil der Anwendung."_s);
    }));

    // Export and import are for administrators.
    m_screen.reset();
    m_bloc = std::make_shared<ErrorBloc>(m_errors);
    ErrorsScreen &plain = open(true, false);
    load({});
    // `isHidden` reports an explicit hide and does not depend on whether the parent window is
    // shown.
    EXPECT_TRUE(plain.table()->exportButton()->isHidden());
    EXPECT_TRUE(plain.table()->importButton()->isHidden());
}

} // namespace
