// The staff pages offscreen over the local server: the home pages, the worker editor's form rules, the own
// profile from the user menu, the support page's address field and the game page with its tick driven by hand.
#include "app/pages/home_page_factory.h"
#include "app/pages/staff_pages.h"
#include "app/startup.h"
#include "components/custom_app_bar.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "components/data_table_model.h"
#include "components/leave_question.h"
#include "features/branches/screens/add_branch_screen.h"
#include "features/home/screens/home_screen.h"
#include "features/home/screens/version_overlay.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/snake_game/screens/snake_screen.h"
#include "features/workers/screens/add_worker_screen.h"
#include "repositories/store_fixture.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "repositories/worker_repository/appwrite_worker_repository.h"
#include "staff/staff_samples.h"
#include "support/accessible_walk.h"
#include "support/route_stage.h"
#include "support/screen_probes.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Opens the staff pages on the route stack, works them through their fields and buttons, and
// compares the result with the page or with a new read from the server. context() hands the pages
// the store, the loaded user and the scope; pages that open others are pushed first, and pushed()
// then fetches the new top page at the expected depth. The root page counts as depth 1, so a list
// lies at 2 and its editor at 3. Loading and saving run in the event loop, which is why checks on
// their outcome sit in waitUntil().
class StaffPagesTest : public RouteStageTest<StoreTest>
{
protected:
    // The pages read the signed-in user from m_myUser, so the user has to be there before a test
    // builds one. A failed ASSERT in SetUp keeps GoogleTest from running the test body.
    void SetUp() override
    {
        RouteStageTest<StoreTest>::SetUp();
        m_myUser = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(scope()));
        m_myUser->add(my_user::GetMyUser{});
        ASSERT_TRUE(waitUntil([this] { return m_myUser->state().user.has_value(); }));
        m_branches = std::make_shared<AppwriteBranchRepository>(scope());
    }
    // The bloc is closed while the base fixture is still up, since its repository works on that
    // fixture's scope.
    void TearDown() override
    {
        m_myUser->close();
        RouteStageTest<StoreTest>::TearDown();
    }

    // home stays null here; the test of the home screen fills it in on its own copy.
    HomePageContext context() const
    {
        return HomePageContext{.store = m_store, .myUser = m_myUser, .home = nullptr, .scope = scope()};
    }

    Branch branch(qint64 number, const QString &name)
    {
        return await(m_branches->createBranch(sampleBranch(number, name)));
    }

    // Gives null when the top page is of another type, including when the wait ran out and the old
    // page is still on top. Callers check for null before they use it.
    template <typename Page>
    Page *pushed(int depth)
    {
        EXPECT_TRUE(waitUntil([&] { return m_stack.depth() == depth; }));
        return qobject_cast<Page *>(m_stack.top());
    }

    // The typed keys replace the selected text. An empty text sends no key and so leaves the old
    // content; to empty a field, use setText().
    static void type(CustomTextField *field, const QString &text)
    {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }

    // Builds its repositories anew and asks the server at each call, so it can be polled until a
    // save has arrived. Gives no value for an address that is not in the list.
    std::optional<Worker> listed(const QString &email)
    {
        const Store store = *await(AppwriteStoreRepository(scope()).getCurrentStore());
        for (const Worker &worker : await(AppwriteWorkerRepository(scope()).listWorkers(store)).second) {
            if (worker.email == email)
                return worker;
        }
        return std::nullopt;
    }

    std::shared_ptr<MyUserBloc> m_myUser;
    std::shared_ptr<AppwriteBranchRepository> m_branches;
};

TEST_F(StaffPagesTest, TheHomePagesAreTheStaffPages)
{
    branch(1, u"Nord"_s);
    // Created without a parent and not pushed, so the test owns the page and the unique_ptr
    // deletes it.
    std::unique_ptr<QWidget> workers(createHomePage(HomeStatus::workers, context(), nullptr));
    auto *workersScreen = qobject_cast<WorkersScreen *>(workers.get());
    ASSERT_NE(workersScreen, nullptr);
    // The one row is the owner of the shop, who is listed as a worker.
    ASSERT_TRUE(waitUntil([&] { return workersScreen->table()->model()->rowCount() == 1; }));
    EXPECT_EQ(workersScreen->table()->titleLabel()->text(), u"Mitarbeiter"_s);
    std::unique_ptr<QWidget> branches(createHomePage(HomeStatus::branches, context(), nullptr));
    auto *branchesScreen = qobject_cast<BranchsScreen *>(branches.get());
    ASSERT_NE(branchesScreen, nullptr);
    EXPECT_TRUE(waitUntil([&] { return branchesScreen->table()->model()->rowCount() == 1; }));
    std::unique_ptr<QWidget> support(createHomePage(HomeStatus::support, context(), nullptr));
    EXPECT_NE(qobject_cast<SupportScreen *>(support.get()), nullptr);
}

TEST_F(StaffPagesTest, TheWorkerEditorChecksPasswordAndBranchBeforeItSaves)
{
    branch(1, u"Nord"_s);
    auto *list = createWorkersPage(context(), nullptr);
    m_stack.push(list);
    list->openWorker(std::nullopt);
    auto *editor = pushed<AddWorkerScreen>(3);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->deleteButton()->isVisible());
    // An untouched form is refused with both messages at once, so the check does not stop at the
    // first empty field.
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(editor->password()->errorText(), u"Passwort kann nicht leer sein"_s);
    EXPECT_EQ(editor->branch()->errorText(), u"Es muss eine Filiale ausgewählt werden"_s);

    const QString email = uniqueEmail(u"ida"_s);
    type(editor->firstName(), u"Ida"_s);
    type(editor->lastName(), u"Sommer"_s);
    type(editor->email(), email);
    // Seven characters, one short of the required eight; "acht-888" further down has exactly
    // eight.
    type(editor->password(), u"sieben7"_s);
    type(editor->branch(), u"Nord"_s);
    ASSERT_TRUE(waitUntil([&] { return editor->branch()->suggestionsShown() && editor->branch()->rowCount() == 1; }));
    // Typing a name that matches is not yet a choice: the mark appears after a suggestion is
    // activated. isVisibleTo() asks about the mark within the editor, whether or not the editor
    // itself is on screen.
    EXPECT_FALSE(editor->branchMark()->isVisibleTo(editor));
    editor->branch()->activateRow(0);
    EXPECT_EQ(editor->branch()->text(), u"1   Nord"_s);
    EXPECT_TRUE(waitUntil([&] { return editor->branchMark()->isVisibleTo(editor); }));
    EXPECT_EQ(editor->branchMark()->toolTip(), u"Es ist eine\nFiliale ausgewählt"_s);
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(editor->password()->errorText(), u"Bitte ein gültiges Passwort mit mind. 8 Zeichen eingeben"_s);
    EXPECT_TRUE(editor->branch()->errorText().isEmpty());

    // Ticking "Administrator" keeps the chosen branch; typing into the branch field drops it.
    editor->adminBox()->click();
    type(editor->password(), u"acht-888"_s);
    // Added to the chosen text "1   Nord" without replacing it. One extra character is enough to
    // undo the choice.
    QTest::keyClicks(editor->branch()->lineEdit(), u"x"_s);
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(editor->branch()->errorText(), u"Es muss eine Filiale ausgewählt werden"_s);
    type(editor->branch(), u"Nord"_s);
    ASSERT_TRUE(waitUntil([&] { return editor->branch()->suggestionsShown() && editor->branch()->rowCount() == 1; }));
    editor->branch()->activateRow(0);
    ASSERT_TRUE(editor->save());
    // save() returning true means that the form was accepted; the worker is stored later.
    ASSERT_TRUE(waitUntil([&] { return listed(email).has_value(); }));
    EXPECT_TRUE(listed(email)->admin);
    EXPECT_TRUE(waitUntil([&] { return editor->password()->text().isEmpty(); })) << "a saved password is emptied";
    EXPECT_TRUE(editor->deleteButton()->isVisibleTo(editor)) << "the page now edits the saved worker";
    m_stack.pop();
    // The owner and Ida. The list under the editor has to pick up the new worker without being
    // opened again.
    ASSERT_TRUE(waitUntil([&] { return list->table()->model()->rowCount() == 2; }));
}

TEST_F(StaffPagesTest, TheOwnProfileKeepsTheStatusesBlockedForTheUser)
{
    const Branch north = branch(1, u"Nord"_s);
    const Store store = *await(AppwriteStoreRepository(scope()).getCurrentStore());
    AppwriteWorkerRepository workers(scope());
    Worker self = *listed(shop().ownerEmail);
    // Set through the repository before the editor opens, so the editor has to read these values
    // and send them back.
    self.blockedStatuses = {2, 4};
    await(workers.updateWorker(self, store, north, false, QString(), std::nullopt));

    // The route is applied to the root page directly, with no list in between, so the editor is at
    // depth 2.
    ownProfileRoute(context())(m_root);
    auto *editor = pushed<AddWorkerScreen>(2);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->deleteButton()->isVisibleTo(editor)) << "nobody deletes their own account here";
    EXPECT_EQ(editor->branch()->text(), u"1   Nord"_s);
    // The boxes appear after loading. Waiting for them makes the save run on an editor that knows
    // the blocked statuses.
    ASSERT_TRUE(waitUntil([&] { return !editor->statusBoxes().isEmpty(); }));
    type(editor->lastName(), u"Neuname"_s);
    ASSERT_TRUE(editor->save());
    ASSERT_TRUE(waitUntil([&] { return listed(shop().ownerEmail)->lastName == u"Neuname"_s; }));
    // Only the last name was typed. A save that left out the statuses would come back with an
    // empty list here.
    EXPECT_EQ(listed(shop().ownerEmail)->blockedStatuses, (QList<qint64>{2, 4}));
}

// The staff editors take the keys of every editor: Escape asks before typed changes are lost, Strg+S saves (here
// the empty required fields refuse), and a confirmed Escape leaves.
TEST_F(StaffPagesTest, TheBranchAndWorkerEditorsTakeEscapeAndStrgS)
{
    // Qt matches window shortcuts against the active window, so the window is made active before
    // the key is sent.
    const auto press = [](QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QApplication::setActiveWindow(target->window());
        QTest::keyClick(target, key, modifiers);
    };
    // Expects the editor at depth 3. "typed" receives the unsaved text, "refusing" is a required
    // field left empty, so Strg+S can be seen by its error without anything being stored.
    const auto exercise = [&](QWidget *editor, CustomTextField *typed, CustomTextField *refusing) {
        type(typed, u"Sued"_s);
        press(typed->lineEdit(), Qt::Key_Escape);
        EXPECT_EQ(answerQuestion(false), leave_question::kHeading);
        EXPECT_EQ(m_stack.top(), editor) << "Weiter bearbeiten keeps the page";
        EXPECT_EQ(typed->text(), u"Sued"_s);
        press(typed->lineEdit(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return !refusing->errorText().isEmpty(); })) << "Strg+S reaches the save";
        press(typed->lineEdit(), Qt::Key_Escape);
        EXPECT_EQ(answerQuestion(true), leave_question::kHeading);
        EXPECT_TRUE(waitUntil([&] { return m_stack.depth() == 2; })) << "Verwerfen leaves";
    };

    auto *branches = createBranchesPage(context(), nullptr);
    m_stack.push(branches);
    branches->openBranch(std::nullopt);
    auto *branchEditor = pushed<AddBranchScreen>(3);
    ASSERT_NE(branchEditor, nullptr);
    // Field 1 is the name and field 0 the number, which stays empty and refuses.
    exercise(branchEditor, branchEditor->fields()[1], branchEditor->fields()[0]);
    // Removes the branch list as well, so that the worker list is at depth 2 again and its editor
    // at 3, as exercise() expects.
    m_stack.pop();

    branch(1, u"Nord"_s);
    auto *workers = createWorkersPage(context(), nullptr);
    m_stack.push(workers);
    workers->openWorker(std::nullopt);
    auto *workerEditor = pushed<AddWorkerScreen>(3);
    ASSERT_NE(workerEditor, nullptr);
    exercise(workerEditor, workerEditor->lastName(), workerEditor->password());
}

// Two presses of "Filiale speichern" before the answer make one branch, and the editor knows what is unsaved.
TEST_F(StaffPagesTest, ABranchSavedTwiceQuicklyIsStoredOnce)
{
    auto *list = createBranchesPage(context(), nullptr);
    m_stack.push(list);
    list->openBranch(std::nullopt);
    auto *editor = pushed<AddBranchScreen>(3);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->unsavedChanges());
    const Branch sample = sampleBranch(7, u"Süd"_s);
    // In the order of the editor's fields, starting with the number; the loop below fills them by
    // index.
    const QStringList values = {u"7"_s,      sample.name,  sample.street,         sample.plz,
                                sample.city, sample.email, sample.telephoneNumber};
    for (qsizetype i = 0; i < values.size(); ++i)
        editor->fields()[i]->setText(values[i]);
    EXPECT_TRUE(editor->unsavedChanges());
    EXPECT_TRUE(editor->save());
    // Called with no event loop in between, so the first save cannot have been answered yet. The
    // second is turned down for that reason and not for a wrong field.
    EXPECT_FALSE(editor->save());
    ASSERT_TRUE(waitUntil([&] { return editor->appBar()->title() == u"Filiale bearbeiten"_s; }));
    EXPECT_FALSE(editor->unsavedChanges());
    // A condition that stays false just lets events run for 300 ms. A second branch on its way
    // would have time to reach the server before the count.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(await(m_branches->listBranchs()).first, 1);
}

TEST_F(StaffPagesTest, TheSupportAddressIsFilledOnceAndRequired)
{
    auto *support = qobject_cast<SupportScreen *>(createHomePage(HomeStatus::support, context(), nullptr));
    ASSERT_NE(support, nullptr);
    m_stack.push(support);
    ASSERT_TRUE(waitUntil([&] { return support->isVisible(); }));
    EXPECT_EQ(support->emailField()->text(), shop().ownerEmail);
    // Title and description are filled so that the address is the one thing left to refuse.
    type(support->titleField(), u"Titel"_s);
    support->descriptionField()->setText(u"Beschreibung"_s);
    support->emailField()->setText(QString());
    EXPECT_FALSE(support->send());
    EXPECT_EQ(support->emailField()->errorText(), u"E-Mail-Adresse kann nicht leer sein"_s);
    support->emailField()->setText(u"keine-adresse"_s);
    EXPECT_FALSE(support->send());
    EXPECT_EQ(support->emailField()->errorText(), u"Bitte eine gültige E-Mail-Adresse eingeben"_s);
}

TEST_F(StaffPagesTest, TheGameRunsOnItsOwnTickAndEndsWithTheLayer)
{
    // The draw function returns 0 each time, so the game runs the same way in every run.
    auto *game = new SnakeScreen({}, [] { return 0; });
    m_stack.push(game);
    ASSERT_TRUE(waitUntil([&] { return game->isVisible(); }));
    EXPECT_FALSE(game->running()) << "nothing moves until play";
    game->playButton()->click();
    EXPECT_TRUE(game->running());
    // Paused again at once, so that the game's own tick does not mix with the ticks called by hand
    // below.
    game->pauseButton()->click();
    EXPECT_FALSE(game->running());
    // A new game already has the turn "up" queued, and this key puts "down" behind it. The first
    // tick moves up, the second turns back onto the second segment and ends the game.
    QTest::keyPress(game, Qt::Key_Down);
    QTest::keyRelease(game, Qt::Key_Down);
    game->tick();
    EXPECT_FALSE(game->gameOverLayer()->isVisible());
    game->tick();
    ASSERT_TRUE(game->game().over());
    EXPECT_TRUE(game->gameOverLayer()->isVisible());
    EXPECT_EQ(game->gameOverLayer()->findChild<QLabel *>(u"reason"_s)->text(), SnakeGame::kSelfReason);
    game->playButton()->click();
    EXPECT_FALSE(game->running()) << "an ended game does not start again";
    game->gameOverLayer()->findChild<QPushButton *>(u"backToWork"_s)->click();
    // Back to the root page: the button on the layer closes the whole game page, not just the
    // layer.
    EXPECT_TRUE(waitUntil([&] { return m_stack.depth() == 1; }));
}

// A screen reader finds a name on every control of the staff pages the keyboard reaches.
TEST_F(StaffPagesTest, EveryControlOfTheStaffPagesHasAName)
{
    const Branch north = branch(1, u"Nord"_s);
    // The second check guards the first: a page on which the walk finds no control at all would
    // have no unnamed ones either and would pass. The pause gives late controls time to appear.
    const auto expectNamed = [&](QWidget *page, const char *name) {
        waitUntil([] { return false; }, 300);
        const QStringList missing = unnamedFocusables(&m_stack);
        EXPECT_TRUE(missing.isEmpty()) << name << ": controls without a name:\n" << missing.join(u'\n').toStdString();
        EXPECT_FALSE(focusableNames(page).isEmpty()) << name;
    };
    auto *workers = createWorkersPage(context(), nullptr);
    m_stack.push(workers);
    ASSERT_TRUE(waitUntil([&] { return workers->table()->model()->rowCount() == 1; }));
    expectNamed(workers, "worker list");
    workers->openWorker(listed(shop().ownerEmail));
    auto *editor = pushed<AddWorkerScreen>(3);
    ASSERT_NE(editor, nullptr);
    // The status boxes are built after loading and have to be there, or the walk would miss them.
    ASSERT_TRUE(waitUntil([&] { return !editor->statusBoxes().isEmpty(); }));
    expectNamed(editor, "worker editor");
    m_stack.pop();
    auto *branches = createBranchesPage(context(), nullptr);
    m_stack.push(branches);
    ASSERT_TRUE(waitUntil([&] { return branches->table()->model()->rowCount() == 1; }));
    expectNamed(branches, "branch list");
    branches->openBranch(north);
    // Root, worker list and branch list lie below, which makes this editor the fourth page; the
    // worker editor was popped before.
    ASSERT_NE(pushed<AddBranchScreen>(4), nullptr);
    expectNamed(m_stack.top(), "branch editor");
    m_stack.pop();
    auto *support = createSupportPage(context(), nullptr);
    m_stack.push(support);
    expectNamed(support, "support");
    m_stack.push(new SnakeScreen({}));
    expectNamed(m_stack.top(), "game");
}

// In the home screen, "Profil bearbeiten" opens the editor of the signed-in user, and five quick taps on the
// release notes' title line open the game.
TEST_F(StaffPagesTest, TheHomeScreenOpensTheOwnProfileAndTheGame)
{
    branch(1, u"Nord"_s);
    auto home = std::make_shared<HomeBloc>(jobCodeLookup(scope()));
    HomePageContext withHome = context();
    // Set before the hooks are built, so that the pages made by the factory and the profile route
    // get the same HomeBloc as the screen.
    withHome.home = home;
    HomeScreenHooks hooks{.createPage = homePageFactory(withHome)};
    hooks.openProfile = ownProfileRoute(withHome);
    hooks.openGame = openSnakeGame;
    auto *screen = new HomeScreen(withHome, std::move(hooks));
    m_stack.push(screen);
    // The entries of the user menu are looked up after this wait, when the screen has its user.
    ASSERT_TRUE(waitUntil([&] { return !screen->isWaitingForUser(); }));
    ASSERT_TRUE(screen->optionEntries().contains(u"Profil bearbeiten"_s));

    screen->triggerOption(u"Profil bearbeiten"_s);
    auto *editor = pushed<AddWorkerScreen>(3);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->email()->text(), shop().ownerEmail);
    // Without this pop the game would open at depth 4 and the wait for depth 3 below would prove
    // nothing.
    m_stack.pop();

    home->add(home::HomeShowOverlay{{.kind = HomeOverlayKind::releaseNotes}});
    ASSERT_TRUE(waitUntil([&] { return screen->overlay() != nullptr; }));
    auto *notes = qobject_cast<VersionOverlayView *>(screen->overlay());
    ASSERT_NE(notes, nullptr);
    // The taps follow one another without a wait, which keeps them within the time for quick taps.
    for (int tap = 0; tap < 5; ++tap)
        notes->tapTitle();
    EXPECT_NE(pushed<SnakeScreen>(3), nullptr);
    m_stack.pop();
    // This bloc belongs to the test, and TearDown closes only m_myUser, so it is closed here.
    home->close();
}

} // namespace
