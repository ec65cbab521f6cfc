/*
 * Takes the status catalogue through its list page and its editor, from the widgets over the blocs
 * and the repository to stored statuses and back. The blocs work asynchronously: a test adds an
 * event or presses save, waits until the bloc is idle and has reached the expected status, and
 * then reads its state. The fixture keeps the repository, and for list tests the bloc and the page
 * stack, which have to be released in the reverse order. Further tests send an export back through
 * the import and check how types and the closing status are named.
 */
#include "support/catalogue_fixture.h"

#include "catalogue_list_walk.h"

#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "core/utils/csv_reader.h"
#include "corvalind/backend_ids.h"
#include "features/statuses/screens/status_screen.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "support/qt_printers.h"
#include "support/screen_probes.h"

#include <QComboBox>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::CatalogueTest;
using testing::waitUntil;

class StatusCatalogueTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since the repository is built from its scope.
        CatalogueTest::SetUp();
        m_statuses = std::make_shared<AppwriteStatusRepository>(scope());
    }
    void TearDown() override
    {
        // Released from the outside in: the pages, then the bloc they show, then the repository
        // the bloc uses. The base goes last, because the scope comes from it.
        m_stack.reset();
        m_bloc.reset();
        m_statuses.reset();
        CatalogueTest::TearDown();
    }

    // The list page of the shop's statuses, loaded.
    StatusScreen *showList()
    {
        // Bloc and stack are kept as members, so they live on after this call and until TearDown.
        // Calling it again replaces both, and a list pointer from before should then no longer be
        // used.
        m_bloc = std::make_shared<StatusBloc>(m_statuses);
        m_stack = std::make_unique<PageStack>();
        auto *list = testing::showCatalogueList<StatusScreen>(*m_stack, m_bloc, m_imports, QSize(1400, 800));
        m_bloc->add(status_list::LoadStatus{});
        EXPECT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().status == StatusStatus::loaded; }));
        return list;
    }

    // Times are cleared and the list is sorted by id, so two results can be compared with ==
    // although a rewrite changes the times and the server may order them differently. Ids and all
    // other settings still count.
    QList<Status> all()
    {
        QList<Status> statuses = await(m_statuses->listAllStatus());
        for (Status &status : statuses) {
            status.updatedAt = {};
            status.createdAt = {};
        }
        std::sort(statuses.begin(), statuses.end(), [](const Status &a, const Status &b) { return a.id < b.id; });
        return statuses;
    }

    std::shared_ptr<AppwriteStatusRepository> m_statuses;
    std::shared_ptr<StatusBloc> m_bloc;
    std::unique_ptr<PageStack> m_stack;
    // Passed to the list page when it is shown, and read back by the list walk through its imports
    // callback.
    int m_imports = 0;
};

struct TypeCase
{
    // Serves both as the number of the type and as the row in the chooser, so the table also fixes
    // that the two agree.
    int number;
    const char *label;
    const char *descriptionStart;
};

TEST_F(StatusCatalogueTest, TheTypeChooserOffersEveryTypeWithItsText)
{
    const std::vector<TypeCase> types = {
        {0, "Allgemeiner Status - 0", "Der Typ 0 signalisiert"},
        {1, "KVA angefordert - 1", "Beim speichern eines Auftrags mit einem Status von Typ 1"},
        {2, "KVA angenommen - 2", "Der Status vom Typ 2 wird vom Kunde ausgewählt, wenn er den KVA bestätigt."},
        {3, "KVA abgelehnt - Gerät zurück - 3", "Der Status vom Typ 3"},
        {4, "KVA abgelehnt - Gerät entsorgen - 4", "Der Status vom Typ 4"},
        {5, "Reparatur - 5", "Ein Status vom Typ 5"},
        {6, "Extern angelegt - 6", "Wird ein Auftrag im Online-Kiosk angelegt"},
        {7, "Gerät versendet - 7", "Beim speichern eines Auftrags mit einem Status von Typ 7"},
    };
    AddStatusScreen screen(std::make_shared<AddStatusBloc>(m_statuses, std::nullopt));
    // The loop looks up a row for each expected type but wouldn't notice a surplus one. The count
    // covers that, and as an ASSERT it also keeps the loop within the rows that exist.
    ASSERT_EQ(screen.typeChooser()->count(), int(types.size()));
    for (const TypeCase &c : types) {
        EXPECT_EQ(screen.typeChooser()->itemText(c.number), QString::fromUtf8(c.label));
        EXPECT_TRUE(
            statusTypeDescription(statusTypeFromNumber(c.number)).startsWith(QString::fromUtf8(c.descriptionStart)))
            << c.number;
    }
}

// One status goes through its whole life: created in one editor, opened and saved unchanged in a
// second one with its own bloc, then deleted through the first.
TEST_F(StatusCatalogueTest, CreatesEditsAndDeletesAStatusWithAllItsSettings)
{
    auto bloc = std::make_shared<AddStatusBloc>(m_statuses, std::nullopt);
    // Counts the calls of the callback given to the screen. The end expects one in all after
    // saving and deleting, so the two together must not call it twice.
    int closed = 0;
    AddStatusScreen screen(bloc, [&closed] { ++closed; });
    screen.resize(900, 1200);
    screen.show();
    EXPECT_EQ(bloc->state().choices, StatusChoices{}) << "a new status starts as type 0, internal and external on";
    screen.form().index->setText(u"4"_s);
    screen.form().name->setText(u"Wartet auf Teile"_s);
    screen.emailField()->setText(u"Wir warten auf ein Ersatzteil."_s);
    screen.repeatField()->setText(u"10"_s);
    // A choice after typing keeps the typed text.
    screen.typeChooser()->setCurrentIndex(7);
    // Qt sends activated() when a user picks an entry, but not when setCurrentIndex() is called
    // from code. It is emitted by hand so that the screen sees a choice as if made by the user.
    Q_EMIT screen.typeChooser()->activated(7);
    // Sets three fields and leaves the rest unnamed. The type chosen just before and "internal",
    // which starts as on, have to survive it, as the checks on the stored status show.
    bloc->add(add_status::ChangeValue{.color = QColor(0xFF, 0x88, 0x00), .external = false, .clearStorage = true});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    EXPECT_EQ(screen.form().name->text(), u"Wartet auf Teile"_s);
    ASSERT_TRUE(screen.save());
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == AddStatusStatus::saved; }));
    // After the first save the same screen stays open and has turned from creating into editing.
    EXPECT_EQ(screen.appBar()->title(), u"Status bearbeiten"_s);

    const Status stored = *bloc->state().statusElement;
    EXPECT_EQ(stored.type, StatusType::deviceSend);
    EXPECT_EQ(stored.repeatTime, 10);
    EXPECT_EQ(stored.color, QColor(0xFF, 0x88, 0x00));
    EXPECT_FALSE(stored.external);
    EXPECT_TRUE(stored.internal);
    EXPECT_TRUE(stored.clearStorage);
    EXPECT_EQ(stored.emailText, u"Wir warten auf ein Ersatzteil."_s);

    // Opening it again shows every stored setting; saving unchanged writes the same settings back.
    auto again = std::make_shared<AddStatusBloc>(m_statuses, stored);
    AddStatusScreen editor(again);
    EXPECT_EQ(editor.currentForm().choices, AddStatusBloc::choicesOf(stored));
    EXPECT_EQ(editor.repeatField()->text(), u"10"_s);
    ASSERT_TRUE(editor.save());
    ASSERT_TRUE(waitUntil([&] { return again->isIdle() && again->state().status == AddStatusStatus::saved; }));
    Status rewritten = *again->state().statusElement;
    // Saving may set new times, so the old ones are put in before comparing. Everything else has
    // to be equal.
    rewritten.updatedAt = stored.updatedAt;
    rewritten.createdAt = stored.createdAt;
    EXPECT_EQ(rewritten, stored);

    bloc->add(add_status::DeleteStatus{.status = stored});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == AddStatusStatus::deleted; }));
    EXPECT_EQ(closed, 1);
    for (const Status &status : all())
        EXPECT_NE(status.id, stored.id);
}

// The resubmission field is left empty while index and name are filled, so the refusal comes from
// that field.
TEST_F(StatusCatalogueTest, AnEmptyResubmissionTimeIsRefused)
{
    auto bloc = std::make_shared<AddStatusBloc>(m_statuses, std::nullopt);
    AddStatusScreen screen(bloc);
    screen.form().index->setText(u"4"_s);
    screen.form().name->setText(u"Ohne Frist"_s);
    EXPECT_FALSE(screen.save());
    // The digits exceed even a 64-bit integer. Such a text isn't refused at this point but turned
    // into 3.
    EXPECT_EQ(AddStatusBloc::fromForm({u"1"_s, u"x"_s, {}, u"99999999999999999999"_s, {}}, std::nullopt, {}).repeatTime,
              3);
}

TEST_F(StatusCatalogueTest, TheExportImportsBackToTheSameStatuses)
{
    Status coloured;
    // Name and mail text hold a semicolon, quotation marks and a line break, which CSV can carry
    // only if they are quoted. Colour, type and two switches are set as well, so that more than
    // default values make the trip.
    coloured.index = 3;
    coloured.name = u"Rückfrage; \"dringend\""_s;
    coloured.type = StatusType::kvaAsked;
    coloured.color = QColor(0x12, 0x34, 0x56);
    coloured.emailText = u"Zeile 1\nZeile 2"_s;
    coloured.notification = true;
    coloured.clearStorage = true;
    await(m_statuses->createStatus(coloured));
    const QList<Status> before = all();

    auto bloc = std::make_shared<StatusBloc>(m_statuses);
    StatusScreen list(bloc, {});
    list.resize(1200, 800);
    list.show();
    bloc->add(status_list::LoadStatus{});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == StatusStatus::loaded; }));
    EXPECT_EQ(bloc->state().data->size(), before.size());

    // The rows go through real CSV text and its UTF-8 bytes, so writer and reader are both tested
    // and not just the row lists.
    const CsvTable table = readCsv(toCsv(await(m_statuses->generateCsvRows())).toUtf8());
    AppwriteFileHandlingRepository files(scope(), {20ms, 500});
    await(files.uploadCsvFile(u"status"_s, QString::fromLatin1(backend_ids::collection::kStatuses), Status::csvFields(),
                              table.header, table.rows, true, QString()));
    // The exported statuses still exist when they are imported. Equal lists therefore also mean
    // that none was doubled and that the ids stayed the same.
    EXPECT_EQ(all(), before);
}

TEST_F(StatusCatalogueTest, TheListPageSearchesOpensTheEditorFollowsOtherDevicesAndExports)
{
    // Created before the page loads, so that the walk's search for "Kulanz" has something to find.
    Status asked;
    asked.index = 3;
    asked.name = u"Kulanz abwarten"_s;
    await(m_statuses->createStatus(asked));
    StatusScreen *list = showList();

    // A second repository with its own scope for the same shop plays the other device. What it
    // creates doesn't pass through the page's bloc, so the page has to learn of it by
    // subscription.
    AppwriteStatusRepository elsewhere(server().ownerScope(shop()));
    testing::walkCatalogueList<AddStatusScreen, status_list::StatusSubscribe>(
        *m_stack, list->table(), *m_bloc,
        {.query = u"Kulanz"_s,
         .found = u"Kulanz abwarten"_s,
         .addElsewhere =
             [&elsewhere](const QString &name) {
                 Status status;
                 status.index = 4;
                 status.name = name;
                 await(elsewhere.createStatus(status));
             },
         .exportPattern = u"Status_*.csv"_s,
         .imports = [this] { return m_imports; }});
}

// The type column names each type in words and marks the status that closes a job: the shop's last, here the
// last of the statuses a new shop starts with.
TEST_F(StatusCatalogueTest, TheListNamesEachTypeInWordsAndMarksTheStatusThatClosesAJob)
{
    const StatusScreen *list = showList();
    const auto *view = list->table()->findChild<QTableView *>();
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel *model = view->model();
    // The column by its heading: the row's pencil follows it.
    int typeColumn = -1;
    // If no heading fits, the column stays at -1 and the check below ends the test before an
    // invalid column is read.
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == u"Typ"_s)
            typeColumn = column;
    ASSERT_GE(typeColumn, 0);
    QStringList types;
    for (int row = 0; row < model->rowCount(); ++row)
        types << model->index(row, typeColumn).data().toString();
    // The general type 0 appears in four of the nine rows, but just the last row has the addition.
    // The mark thus follows the position in the list and not the type.
    EXPECT_EQ(types,
              (QStringList{u"Allgemeiner Status - 0"_s, u"KVA angefordert - 1"_s, u"KVA angenommen - 2"_s,
                           u"KVA abgelehnt - Gerät zurück - 3"_s, u"Reparatur - 5"_s, u"Allgemeiner Status - 0"_s,
                           u"Extern angelegt - 6"_s, u"Allgemeiner Status - 0"_s,
                           u"Allgemeiner Status - 0 · schließt den Auftrag ab"_s}));

    // Only a page that shows the end of the unsearched list knows the last status.
    const StatusState shown = m_bloc->state();
    EXPECT_EQ(closingStatusShown(shown), shown.data->last().id);
    StatusState searched = shown;
    searched.query = u"Abgeholt"_s;
    StatusState earlierPage = shown;
    // With nine rows shown this makes a total of ten, so another page must follow and the last row
    // shown is not the shop's last status.
    earlierPage.totalDocumentCount = int(shown.data->size()) + 1;
    for (const StatusState &state : {searched, earlierPage})
        EXPECT_EQ(closingStatusShown(state), std::nullopt);
}

} // namespace
} // namespace corvalind
