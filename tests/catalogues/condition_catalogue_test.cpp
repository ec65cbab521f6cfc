/*
 * Drives the condition editor and the condition list against the local server and reads the
 * outcome back through the repository. Forms are filled and saved on real widgets, while the waits
 * watch the bloc behind the page, since saving and deleting finish asynchronously. One repository,
 * made in SetUp, serves the blocs and the checks, so a check sees what the server stored and not
 * what the page believes. The last test adds a second repository under another scope of the same
 * shop to play the other device.
 */
#include "support/catalogue_fixture.h"

#include "catalogue_list_walk.h"

#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "core/utils/csv_reader.h"
#include "corvalind/backend_ids.h"
#include "features/conditions/screens/conditions_screen.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "server/server_app.h"
#include "support/qt_printers.h"
#include "support/screen_probes.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::CatalogueTest;
using testing::waitUntil;

class ConditionCatalogueTest : public CatalogueTest
{
protected:
    // The base fixture goes first, because the repository is built over the scope it provides.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        m_conditions = std::make_shared<AppwriteConditionRepository>(scope());
    }
    void TearDown() override
    {
        // Released before the base tears down, so the fixture no longer holds a repository over a
        // scope that is going away.
        m_conditions.reset();
        CatalogueTest::TearDown();
    }

    // Sorted by index so that two readings can be compared position by position. That needs
    // distinct indexes, as std::sort gives equal ones no fixed order.
    QList<Condition> all()
    {
        QList<Condition> conditions = await(m_conditions->listAllConditions());
        std::sort(conditions.begin(), conditions.end(),
                  [](const Condition &a, const Condition &b) { return a.index < b.index; });
        return conditions;
    }

    // The bloc is declared before the screen, so the screen is destroyed first and its bloc
    // outlives it.
    struct Editor
    {
        std::shared_ptr<AddConditionBloc> bloc;
        std::unique_ptr<AddConditionScreen> screen;
        // A counter instead of a flag, so a page that closes twice is noticed as well.
        int closed = 0;
    };

    std::unique_ptr<Editor> open(std::optional<Condition> condition)
    {
        auto editor = std::make_unique<Editor>();
        editor->bloc = std::make_shared<AddConditionBloc>(std::move(condition), m_conditions);
        // The callback keeps the bare address of the Editor. It stays valid because the Editor
        // lives on the heap and only its unique_ptr is moved to the caller.
        editor->screen = std::make_unique<AddConditionScreen>(editor->bloc, [e = editor.get()] { ++e->closed; });
        editor->screen->resize(800, 600);
        editor->screen->show();
        return editor;
    }

    // Status alone would not do: when a condition is saved a second time the state still says
    // saved from the first time. Waiting for idle as well makes sure the new event has been
    // handled.
    static bool settles(Editor &editor, AddConditionStatus status)
    {
        return waitUntil([&] { return editor.bloc->isIdle() && editor.bloc->state().status == status; });
    }

    std::shared_ptr<AppwriteConditionRepository> m_conditions;
};

TEST_F(ConditionCatalogueTest, CreatesThenEditsTheSameConditionFromTheForm)
{
    std::unique_ptr<Editor> editor = open(std::nullopt);
    EXPECT_EQ(editor->screen->appBar()->title(), u"Zustand anlegen"_s);
    EXPECT_FALSE(editor->screen->deleteAction()->isVisible());
    // Typed with leading zeros but stored as a number, so "007" comes back as 7 below.
    editor->screen->form().index->setText(u"007"_s);
    editor->screen->form().name->setText(u"Gebrauchsspuren"_s);
    ASSERT_TRUE(editor->screen->save());
    ASSERT_TRUE(settles(*editor, AddConditionStatus::saved));
    EXPECT_EQ(editor->screen->appBar()->title(), u"Zustand bearbeiten"_s);
    EXPECT_TRUE(testing::noticeTexts(editor->screen.get())
                    .contains(u"Gespeichert: der Zustand wurde erfolgreich gespeichert"_s));

    editor->screen->form().name->setText(u"Starke Gebrauchsspuren"_s);
    ASSERT_TRUE(editor->screen->save());
    ASSERT_TRUE(settles(*editor, AddConditionStatus::saved));
    const QList<Condition> stored = all();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].index, 7);
    EXPECT_EQ(stored[0].name, u"Starke Gebrauchsspuren"_s);
    // One record with the id the bloc holds shows that the second save changed the first record
    // and did not create another.
    EXPECT_EQ(stored[0].id, editor->bloc->state().condition->id);
}

TEST_F(ConditionCatalogueTest, ARefusedFormWritesNothing)
{
    std::unique_ptr<Editor> editor = open(std::nullopt);
    editor->screen->form().index->setText(u"1"_s);
    // A name of nothing but spaces counts as missing, so save() refuses although the field is not
    // empty.
    editor->screen->form().name->setText(u"   "_s);
    EXPECT_FALSE(editor->screen->save());
    // Gives a write that was queued in spite of the refusal the chance to run before the store is
    // read.
    QApplication::processEvents();
    EXPECT_TRUE(all().isEmpty());
}

TEST_F(ConditionCatalogueTest, DeletionClosesThePageOnlyOnceTheConditionIsGone)
{
    Condition kept;
    kept.index = 1;
    kept.name = u"Kratzer"_s;
    kept = await(m_conditions->createCondition(kept));
    std::unique_ptr<Editor> editor = open(kept);

    // The server refuses: the page stays and says so, the condition is still there.
    server().backend().databases().failNextWrite(backend_ids::collection::kConditions);
    // The failure was armed for the next write alone, so this attempt is refused and the second
    // one further down goes through.
    editor->screen->deleteCondition();
    DialogWindow *dialog = testing::openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QWidget *>(u"deleteButton"_s), Qt::LeftButton);
    ASSERT_TRUE(settles(*editor, AddConditionStatus::deleteFailed));
    EXPECT_EQ(editor->closed, 0);
    EXPECT_EQ(all().size(), 1);

    // Tried again in the same editor, which shows that a failed deletion leaves the page usable.
    editor->screen->deleteCondition();
    dialog = testing::openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QWidget *>(u"deleteButton"_s), Qt::LeftButton);
    ASSERT_TRUE(settles(*editor, AddConditionStatus::deleted));
    EXPECT_EQ(editor->closed, 1);
    EXPECT_TRUE(all().isEmpty());
}

TEST_F(ConditionCatalogueTest, TheListShowsTheCatalogueAndItsExportImportsBack)
{
    // Stored out of order on purpose: the list must put index 1, "Displaybruch", in front although
    // it was created second.
    for (const auto &[index, name] : {std::pair{2, u"Wie neu"_s}, {1, u"Displaybruch"_s}, {3, u"Wasserschaden"_s}}) {
        Condition condition;
        condition.index = index;
        condition.name = name;
        await(m_conditions->createCondition(condition));
    }
    auto bloc = std::make_shared<ConditionBloc>(m_conditions);
    ConditionsScreen list(bloc, {});
    list.resize(1000, 700);
    list.show();
    bloc->add(condition_list::LoadCondition{});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == ConditionStatus::loaded; }));
    ASSERT_EQ(bloc->state().data->size(), 3);
    EXPECT_EQ((*bloc->state().data)[0].name, u"Displaybruch"_s);

    const QList<Condition> before = all();
    // Takes the export through text and UTF-8 bytes and parses it again, so quoting, separators
    // and umlauts are tested along with the rows.
    const CsvTable table = readCsv(toCsv(await(m_conditions->generateCsvRows())).toUtf8());
    AppwriteFileHandlingRepository files(scope(), {20ms, 500});
    await(files.uploadCsvFile(u"conditions"_s, QString::fromLatin1(backend_ids::collection::kConditions),
                              Condition::csvFields(), table.header, table.rows, true, QString()));
    QList<Condition> after = all();
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        // Equal ids mean the imported rows are still the same records and not copies with the same
        // name.
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].index, before[i].index);
        EXPECT_EQ(after[i].name, before[i].name);
    }
}

TEST_F(ConditionCatalogueTest, TheListPageSearchesOpensTheEditorFollowsOtherDevicesAndExports)
{
    for (const QString &name : {u"Wie neu"_s, u"Displaybruch"_s, u"Wasserschaden"_s}) {
        Condition condition;
        // All three share an index, so only the name can decide which record the search finds.
        condition.index = 1;
        condition.name = name;
        await(m_conditions->createCondition(condition));
    }
    auto bloc = std::make_shared<ConditionBloc>(m_conditions);
    int imports = 0;
    PageStack stack;
    auto *list = testing::showCatalogueList<ConditionsScreen>(stack, bloc, imports);
    bloc->add(condition_list::LoadCondition{});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().totalDocumentCount == 3; }));

    // A repository with its own scope for the same shop. The list learns of its records by loading
    // again or through realtime, not through the local repository.
    AppwriteConditionRepository elsewhere(server().ownerScope(shop()));
    // "Wasser" matches one of the three names, as the walk requires. The hooks capture locals by
    // reference, which is fine because the walk has ended before they go out of scope.
    testing::walkCatalogueList<AddConditionScreen, condition_list::ConditionSubscribe>(
        stack, list->table(), *bloc,
        {.query = u"Wasser"_s,
         .found = u"Wasserschaden"_s,
         .addElsewhere =
             [&elsewhere](const QString &name) {
                 Condition condition;
                 condition.index = 9;
                 condition.name = name;
                 await(elsewhere.createCondition(condition));
             },
         .exportPattern = u"Zustände_*.csv"_s,
         .imports = [&imports] { return imports; }});
}

} // namespace
} // namespace corvalind
