// The process catalogue against the local server: the list with the shared list behaviour, and the editor
// with its one default process, saving twice into one record, and deleting under the overlay.
#include "catalogues/catalogue_list_walk.h"
#include "components/custom_app_bar.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "features/customers/blocs/process_bloc.h"
#include "features/customers/screens/processes_screen.h"
#include "support/catalogue_fixture.h"
#include "support/screen_probes.h"
#include "support/wait_until.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Both tests and blocs here go through the one repository in m_processes, so a record seeded by a
// test is in the same catalogue that the list and the editor read.
class ProcessCatalogueTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the repository is built on the scope() it provides.
        CatalogueTest::SetUp();
        m_processes = std::make_shared<AppwriteProcessRepository>(scope());
    }

    // Waits for the create to finish and returns the record as the repository answered it, so that
    // its id can be used for later lookups.
    Process stored(qint64 index, const QString &name, bool main = false)
    {
        Process process;
        process.index = index;
        process.name = name;
        process.main = main;
        return await(m_processes->createProcess(process));
    }

    std::shared_ptr<AppwriteProcessRepository> m_processes;
};

TEST_F(ProcessCatalogueTest, ListSearchesPagesAndExportsEverything)
{
    // The odd numbers become 14 "Versand" records and the even ones, 2 to 26, 13 "Abholung"
    // records. Only number 1 is marked as the default.
    for (int i = 1; i <= 27; ++i)
        stored(i, i % 2 ? u"Versand %1"_s.arg(i) : u"Abholung %1"_s.arg(i), i == 1);
    auto bloc = std::make_shared<ProcessBloc>(m_processes);
    ProcessesScreen screen(bloc, {});
    screen.resize(1200, 800);
    screen.show();
    const auto settle = [&] { return waitUntil([&] { return bloc->isIdle(); }); };
    bloc->add(process_list::LoadProcess{});
    ASSERT_TRUE(settle());
    EXPECT_EQ(screen.table()->countLabel()->text(), u"Auftragsabwicklungen (27)"_s);
    EXPECT_EQ(screen.table()->model()->index(0, 0).data().toString(), u"1"_s) << "ordered by index";
    EXPECT_FALSE(screen.table()->backButton()->isHidden()) << "back to the settings";

    bloc->add(process_list::LoadProcess{.query = u"Abholung"_s});
    ASSERT_TRUE(settle());
    EXPECT_EQ(bloc->state().totalDocumentCount, 13);
    // The search for "Abholung" is still in force here with its 13 hits, yet the export has to
    // hold all 27 records and one row more.
    bloc->add(process_list::ExportCsvProcess{});
    ASSERT_TRUE(settle());
    ASSERT_EQ(bloc->state().status, ProcessStatus::csvSuccess);
    EXPECT_EQ(bloc->state().csvData->size(), 1 + 27);
    bloc->close();
}

TEST_F(ProcessCatalogueTest, TheListPageSearchesOpensTheEditorFollowsOtherDevicesAndExports)
{
    stored(1, u"Versand"_s, true);
    stored(2, u"Abholung im Laden"_s);
    auto bloc = std::make_shared<ProcessBloc>(m_processes);
    int imports = 0;
    PageStack stack;
    auto *list = showCatalogueList<ProcessesScreen>(stack, bloc, imports);
    bloc->add(process_list::LoadProcess{});
    // The walk begins with both records loaded, because its search needs "Abholung im Laden" among
    // others it can leave out.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().totalDocumentCount == 2; }));

    // A second repository on an owner scope of its own plays the other device: what it creates can
    // reach the list only by way of the server.
    AppwriteProcessRepository elsewhere(server().ownerScope(shop()));
    walkCatalogueList<AddProcessScreen, process_list::ProcessSubscribe>(
        stack, list->table(), *bloc,
        {.query = u"Abholung"_s,
         .found = u"Abholung im Laden"_s,
         .addElsewhere =
             [&elsewhere](const QString &name) {
                 Process process;
                 process.index = 5;
                 process.name = name;
                 await(elsewhere.createProcess(process));
             },
         .exportPattern = u"Auftragsabwicklungen_*.csv"_s,
         .imports = [&imports] { return imports; }});
}

// One editor goes through creating, changing, a refused index and deleting. The order matters, as
// each step works on the record the step before left behind.
TEST_F(ProcessCatalogueTest, OneDefaultAndTwoSavesIntoOneRecord)
{
    const Process former = stored(1, u"Standard alt"_s, true);
    // Without a process the editor starts in its creating form, which shows in the title and in
    // the hidden delete action.
    auto bloc = std::make_shared<AddProcessBloc>(m_processes, std::nullopt);
    int closed = 0;
    AddProcessScreen screen(bloc, [&closed] { ++closed; });
    screen.resize(900, 700);
    screen.show();
    EXPECT_EQ(screen.appBar()->title(), u"Auftragsabwicklung anlegen"_s);
    EXPECT_TRUE(screen.deleteAction()->isHidden());

    EXPECT_FALSE(screen.save()) << "both fields are required";
    EXPECT_EQ(screen.nameField()->errorText(), u"Bezeichnung kann nicht leer sein"_s);
    screen.indexField()->setText(u"2"_s);
    screen.nameField()->setText(u"Express"_s);
    QTest::mouseClick(screen.mainSwitch(), Qt::LeftButton);
    // The switch has to arrive in the bloc's state before saving, or the record might be stored
    // without the mark.
    ASSERT_TRUE(waitUntil([&] { return bloc->state().main; }));
    ASSERT_TRUE(screen.save());
    // No event loop runs between the two calls, so the first save is still under way.
    EXPECT_FALSE(screen.save()) << "a second press before the answer sends nothing";
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == AddProcessStatus::saved; }));
    const Process created = *bloc->state().process;
    EXPECT_TRUE(created.main);
    EXPECT_FALSE(await(m_processes->getProcessById(former.id)).main) << "the former default lost its mark";
    EXPECT_EQ(screen.appBar()->title(), u"Auftragsabwicklung bearbeiten"_s);

    screen.nameField()->setText(u"Express 24h"_s);
    ASSERT_TRUE(screen.save());
    // The status is already "saved" from the first time and can't tell the two saves apart, so the
    // wait looks for the new name.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().process->name == u"Express 24h"_s; }));
    EXPECT_EQ(bloc->state().process->id, created.id);
    // The first part of the answer is the total: the former default and this process. A second
    // insert would make it 3.
    EXPECT_EQ(await(m_processes->listProcesses(0)).first, 2) << "the second save changed the same record";

    // An index beyond a 64-bit number is refused with a message, not stored as something else.
    screen.indexField()->setText(u"99999999999999999999"_s);
    // The name is still valid, so the index alone causes the refusal: 20 digits, where a signed
    // 64-bit number ends at 9223372036854775807.
    EXPECT_FALSE(screen.save());

    // Delete: the page closes once the record is gone.
    bloc->add(add_process::DeleteProcess{.process = created});
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
    // Only the former default is left.
    EXPECT_EQ(await(m_processes->listProcesses(0)).first, 1);
    bloc->close();
}

TEST_F(ProcessCatalogueTest, LeavingAsksWhileTextsOrTheDefaultSwitchDifferFromTheStoredProcess)
{
    const Process process = stored(3, u"Einsendung"_s, false);
    struct Case
    {
        const char *name;
        // An empty function stands for the case without a change and is tested as false below.
        std::function<void(AddProcessScreen &, AddProcessBloc &)> change;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"the name typed", [](AddProcessScreen &screen, AddProcessBloc &) { screen.nameField()->setText(u"Post"_s); }},
        {"made the default",
         [](AddProcessScreen &screen, AddProcessBloc &bloc) {
             QTest::mouseClick(screen.mainSwitch(), Qt::LeftButton);
             ASSERT_TRUE(waitUntil([&] { return bloc.state().main; }));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No case saves, so each new editor starts from the same stored process.
        auto bloc = std::make_shared<AddProcessBloc>(m_processes, process);
        int closed = 0;
        AddProcessScreen screen(bloc, [&closed] { ++closed; });
        screen.resize(900, 700);
        screen.show();
        if (c.change)
            c.change(screen, *bloc);
        screen.appBar()->backButton()->click();
        // With nothing changed, the back button closes the page at once and asks no question.
        if (!c.change) {
            EXPECT_FALSE(dialogShown());
            EXPECT_EQ(closed, 1);
            bloc->close();
            continue;
        }
        // Declining keeps the editor open with its changes, so the second press has to ask again;
        // only agreeing closes it.
        EXPECT_EQ(answerQuestion(false), u"Änderungen verwerfen?"_s);
        EXPECT_EQ(closed, 0);
        screen.appBar()->backButton()->click();
        EXPECT_EQ(answerQuestion(true), u"Änderungen verwerfen?"_s);
        EXPECT_EQ(closed, 1);
        bloc->close();
    }
}

} // namespace
