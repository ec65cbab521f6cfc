/*
 * Runs the home screen as real widgets against a test server: a shop is created, its owner or a
 * staff member signs in, and the blocs, the page factory and the HomeScreen are wired together.
 * Input arrives as key presses, clicks, bloc events or documents written to the server, and many
 * effects follow asynchronously, so the tests poll with waitUntil or waitForIdle before they
 * check. The blocs and the screen are fixture members that stay empty until openHome has run, so
 * each test opens the home before it touches them. TearDown takes the screen away before the blocs
 * are closed.
 */
#include "shell_fixture.h"
#include "support/readability.h"

#include "app/app_view.h"
#include "app/pages/home_page_factory.h"
#include "app/routes/editor_routes.h"
#include "app/startup.h"
#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "bloc/testing/bloc_recorder.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/preferences.h"
#include "features/dashboard/screens/dashboard.h"
#include "features/home/screens/home_pages.h"
#include "features/home/screens/home_screen.h"
#include "features/home/screens/version_overlay.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/store_ids.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "widgets/collapsible_sidebar.h"
#include "widgets/nav_button.h"
#include "widgets/notification_bar.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// The home screen of a signed-in shop owner (or staff member), built the way the gate builds it.
class HomeScreenTest : public ShellTest
{
protected:
    // Signs in, loads the shop, then builds blocs and screen in the order they depend on each
    // other. A separate userScope makes only the profile read go another way, so it can fail while
    // the shop still loads. The function has to return void because ASSERT_TRUE leaves it with a
    // plain return.
    void openHome(const TestShop &shop, const QString &email, const QString &password, HomeScreenHooks hooks = {},
                  std::shared_ptr<StoreScope> userScope = {})
    {
        await(appwrite::Account(client()).createEmailPasswordSession(email, password));
        m_shop = shop;
        m_store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope()),
                                              std::make_shared<AppwriteStoreRepository>(scope()));
        m_store->add(store::GetStore{});
        // Waits for the document and also for the live subscription. A test that writes to the
        // store right after opening would otherwise make its change before anything listens for
        // it.
        ASSERT_TRUE(waitUntil([&] { return m_store->state().store && m_store->followsStore(); }));
        m_myUser = std::make_shared<MyUserBloc>(
            std::make_shared<AppwriteUserRepository>(userScope ? userScope : scope()));
        m_myUser->add(my_user::GetMyUser{});
        m_home = std::make_shared<HomeBloc>(jobCodeLookup(scope()));
        const HomePageContext context{m_store, m_myUser, m_home, scope()};
        // A test may bring its own page factory; without one the screen gets the real pages, which
        // is what the casts to Dashboard rely on.
        if (!hooks.createPage)
            hooks.createPage = homePageFactory(context);
        m_screen = std::make_unique<HomeScreen>(context, std::move(hooks));
        // A fixed size keeps layout checks repeatable; tests about narrow windows resize from
        // here.
        m_screen->resize(1200, 800);
        m_screen->show();
        // The waiting also ends when the profile cannot be loaded: the test with the refused
        // session passes through here too.
        ASSERT_TRUE(waitUntil([&] { return !m_screen->isWaitingForUser(); }));
    }

    void openHomeAsOwner(HomeScreenHooks hooks = {})
    {
        const TestShop shop = createShop();
        openHome(shop, shop.ownerEmail, shop.ownerPassword, std::move(hooks));
    }

    // Changes the shop through a client of its own, signed in as the owner, so the change reaches
    // the screen as if made on another device. It needs the shop set by openHome. On return the
    // server has taken the write, but the store bloc may not have, so callers poll for the effect.
    void writeStore(const Json &data)
    {
        appwrite::ClientSettings settings{server().endpoint(), server().projectId(), {}};
        appwrite::Client owner(settings);
        await(appwrite::Account(owner).createEmailPasswordSession(m_shop.ownerEmail, m_shop.ownerPassword));
        await(appwrite::Databases(owner).updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                        m_shop.storeId, data));
    }

    // A job stored as the editor would, with the number and return card given; answers its id.
    QString storeJob(const QString &number, const QString &card, bool archived)
    {
        Job job;
        job.number = number;
        job.customer = u"Laufkundschaft"_s;
        job.returnCard = card;
        job.archived = archived;
        // The id "unique()" asks the server to generate one, which is why the id is read from the
        // answer and not known beforehand.
        const Json stored = await(appwrite::Databases(client()).createDocument(
            m_shop.databaseId, QString::fromLatin1(JobRecords::collectionId), u"unique()"_s,
            JobEntity::toJson(job, m_shop.storeId)));
        return jsonString(stored, "$id");
    }

    // Whether the home navigation asked the jobs page to open that job (the page takes the target over at once
    // and clears it, so it is looked for among the states).
    static bool openedJob(const BlocRecorder<HomeBloc> &recorder, const QString &jobId)
    {
        // Sees only states emitted since the recorder was attached, so it has to be created before
        // the code is typed.
        const auto states = recorder.states();
        return std::any_of(states.begin(), states.end(), [&](const HomeState &state) {
            return state.status == HomeStatus::jobs && state.jobId == jobId;
        });
    }

    // Takes the user's way: the button opens the field, the keys go to its line edit, and Return
    // submits. With an empty code no character is sent and only Return arrives.
    void typeCode(const QString &code)
    {
        m_screen->codeButton()->click();
        ASSERT_TRUE(m_screen->isScanning());
        QTest::keyClicks(m_screen->codeField()->lineEdit(), code);
        QTest::keyClick(m_screen->codeField()->lineEdit(), Qt::Key_Return);
    }

    void TearDown() override
    {
        // The screen goes first because it works on the blocs, which must not be closed under a
        // living screen. The null checks below cover a test that ended before openHome had created
        // them all.
        m_screen.reset();
        if (m_home)
            m_home->close();
        if (m_myUser)
            m_myUser->close();
        if (m_store)
            m_store->close();
        // Last, since the blocs were built on the scope and client that the base fixture hands
        // out.
        ShellTest::TearDown();
    }

    // The shop the home was opened with; writeStore and storeJob take its ids and the owner's
    // login from here.
    TestShop m_shop;
    std::shared_ptr<StoreBloc> m_store;
    std::shared_ptr<MyUserBloc> m_myUser;
    std::shared_ptr<HomeBloc> m_home;
    // Declared after the blocs, so it would be destroyed before them even without the explicit
    // reset.
    std::unique_ptr<HomeScreen> m_screen;
};

struct ScanCase
{
    const char *code;
    HomeStatus page;
    int highlighted; // sidebar entry, -1: left as it was
    bool editorNotice; // the page's editor is opened by the home screen itself
};

class ScannedIntoTheCodeField
    : public HomeScreenTest
    , public ::testing::WithParamInterface<ScanCase>
{ };

TEST_P(ScannedIntoTheCodeField, OpenTheirPage)
{
    const ScanCase &c = GetParam();
    openHomeAsOwner();
    typeCode(QString::fromUtf8(c.code));
    // Checked without waiting: submitting closes and empties the field at once, before the bloc
    // has answered.
    EXPECT_FALSE(m_screen->isScanning()) << "the field closes after a submit";
    EXPECT_TRUE(m_screen->codeField()->text().isEmpty());
    // Reaching the page is not enough. Waiting for idle inside the condition lets follow-up events
    // run too, such as the one that drops the used id.
    ASSERT_TRUE(waitUntil([&] { return m_home->state().status == c.page && waitForIdle(m_home); }));
    EXPECT_EQ(m_screen->pages()->currentStatus(), c.page);
    // Invoices and maintenance pass -1, and for them the sidebar selection is not looked at.
    if (c.highlighted >= 0) {
        EXPECT_EQ(m_screen->sidebar()->selectedIndex(), c.highlighted);
    }
    if (c.editorNotice) {
        // The id is used once: dropped before the editor would open.
        EXPECT_FALSE(m_home->state().invoiceId);
        EXPECT_FALSE(m_home->state().maintenanceId);
        // The test stores no record under these ids, so what the user gets to see is a notice.
        EXPECT_FALSE(m_screen->findChildren<NotificationBar *>().isEmpty());
    }
}

// The id parts are plain text that names no stored record; the rows are about which page a prefix
// leads to, not about what is found there.
INSTANTIATE_TEST_SUITE_P(Prefixes, ScannedIntoTheCodeField,
                         ::testing::Values(ScanCase{"jb-job1", HomeStatus::jobs, HomeScreen::jobsEntry, false},
                                           ScanCase{"pt-abcdefgh", HomeStatus::inventory, HomeScreen::inventoryEntry,
                                                    false},
                                           ScanCase{"iv-rechnung", HomeStatus::invoices, -1, true},
                                           ScanCase{"wt-wartung", HomeStatus::maintenance, -1, true}));

TEST_F(HomeScreenTest, ABareCodeOpensTheLiveJobWithThatReturnCardAndTheHighestNumber)
{
    openHomeAsOwner();
    // Three jobs share the card: 10 and 20 are live, 30 is archived. 30 has the highest number but
    // drops out as archived, and 20 beats 10, so 20 is the one to open.
    storeJob(u"10"_s, u"RK-7"_s, false);
    const QString live = storeJob(u"20"_s, u"RK-7"_s, false);
    storeJob(u"30"_s, u"RK-7"_s, true);

    // Attached before typing, because the job id passes through the state only briefly and the
    // final state no longer shows it.
    BlocRecorder recorder(m_home);
    typeCode(u"RK-7"_s);
    ASSERT_TRUE(waitUntil([&] { return m_home->state().status == HomeStatus::jobs; }));
    EXPECT_TRUE(openedJob(recorder, live));

    // A code that matches nothing leaves the page as it is.
    m_home->add(home::HomeChangeMenu{.status = HomeStatus::customers});
    typeCode(u"RK-8"_s);
    // The page is customers before the lookup as well as after it, so the status alone would not
    // show that the answer is in; waitForIdle does.
    ASSERT_TRUE(waitUntil([&] { return m_home->state().status == HomeStatus::customers && waitForIdle(m_home); }));
    EXPECT_FALSE(m_home->state().loading);
    EXPECT_FALSE(m_screen->isLoadingShown());
    EXPECT_EQ(m_home->state().status, HomeStatus::customers);
}

// The number a clerk reads off the job sheet or the job list opens that job, archived or not; a return card
// whose code is all digits still names its own job first.
TEST_F(HomeScreenTest, AJobNumberTypedIntoTheCodeFieldOpensThatJob)
{
    openHomeAsOwner();
    // Its number is the beginning of "120001", so opening the wrong job would show a match on part
    // of a number.
    storeJob(u"12000"_s, QString(), false);
    const QString wanted = storeJob(u"120001"_s, QString(), false);
    const QString archived = storeJob(u"120002"_s, QString(), true);
    const QString carded = storeJob(u"120003"_s, u"120004"_s, false);
    storeJob(u"120004"_s, QString(), false); // named by the card above as well

    // "120004" is both the card of job 120003 and the number of another job, and the card wins.
    // "120003" then reaches that same job by its number, and " 120002 " shows that outer blanks
    // are dropped and archived jobs are found by number.
    const struct
    {
        QString typed;
        QString job;
    } cases[] = {{u"120001"_s, wanted}, {u" 120002 "_s, archived}, {u"120004"_s, carded}, {u"120003"_s, carded}};
    for (const auto &c : cases) {
        // Back to customers each round; otherwise the wait for the jobs page below would be met by
        // the round before.
        m_home->add(home::HomeChangeMenu{.status = HomeStatus::customers});
        ASSERT_TRUE(waitUntil([&] { return m_home->state().status == HomeStatus::customers; }));
        // A new recorder per round keeps earlier states out. The last two rows expect the same
        // job, so an old state would satisfy the final one.
        BlocRecorder recorder(m_home);
        typeCode(c.typed);
        ASSERT_TRUE(waitUntil([&] { return m_home->state().status == HomeStatus::jobs; })) << c.typed.toStdString();
        EXPECT_TRUE(openedJob(recorder, c.job)) << c.typed.toStdString();
        EXPECT_EQ(m_screen->pages()->currentStatus(), HomeStatus::jobs);
    }
}

// The notices the screen shows for rejected codes, newest last.
QStringList noticesOf(const QWidget *screen)
{
    // Searches the whole widget tree under the screen, so it does not matter which child a bar was
    // attached to.
    QStringList messages;
    for (const NotificationBar *bar : screen->findChildren<NotificationBar *>())
        messages << bar->message();
    return messages;
}

// A code that opens nothing and the exact notice text expected for it.
struct RejectedCase
{
    const char *code;
    QString message;
};

class RejectedCodes
    : public HomeScreenTest
    , public ::testing::WithParamInterface<RejectedCase>
{ };

TEST_P(RejectedCodes, SaySoAndComeBackIntoTheField)
{
    const RejectedCase &c = GetParam();
    openHomeAsOwner();
    // Moves off the dashboard first, so a rejected code that reset the page to the start would be
    // noticed.
    m_home->add(home::HomeChangeMenu{.status = HomeStatus::customers});
    const QString code = QString::fromUtf8(c.code);
    typeCode(code);
    // Looks at the visible notice and not at the bloc's message, since the state could carry a
    // text the screen never shows.
    ASSERT_TRUE(waitUntil([&] { return noticesOf(m_screen.get()).contains(c.message); })) << c.code;
    EXPECT_EQ(m_home->state().status, HomeStatus::customers) << "the page stays";
    EXPECT_FALSE(m_screen->isLoadingShown());
    EXPECT_TRUE(m_screen->isScanning()) << "the field opens again";
    // Differs from an accepted code, which leaves the field closed and empty: here the user can
    // correct the text without typing it again.
    EXPECT_EQ(m_screen->codeField()->text(), code) << "what was typed is not lost";
}

// "999999" is made of digits only and so could be a job number, but no such job exists.
// "jb-kein/Auftrag" has a valid prefix, and the slash in the id makes it malformed.
INSTANTIATE_TEST_SUITE_P(Codes, RejectedCodes,
                         ::testing::Values(RejectedCase{"RK-unbekannt", home_texts::kNoJobForCode},
                                           RejectedCase{"999999", home_texts::kNoJobForCode},
                                           RejectedCase{"irgendein Text", home_texts::kMalformedCode},
                                           RejectedCase{"jb-kein/Auftrag", home_texts::kMalformedCode}));

TEST_F(HomeScreenTest, TheCodeFieldNamesWhatItAcceptsAndEscapeClosesIt)
{
    openHomeAsOwner();
    // Keyboard focus is given only within an active window, and the key handling tested here
    // depends on it.
    QApplication::setActiveWindow(m_screen.get());
    m_screen->codeButton()->click();
    ASSERT_TRUE(m_screen->isScanning());
    QLineEdit *line = m_screen->codeField()->lineEdit();
    for (const QString &accepted : {u"jb-"_s, u"pt-"_s, u"iv-"_s, u"wt-"_s, u"Rückgabekarte"_s})
        EXPECT_TRUE(line->placeholderText().contains(accepted)) << accepted.toStdString();
    // Lets the layout settle, so the field has its opened width before it is measured.
    QApplication::processEvents();
    const QMargins margins = line->textMargins();
    // Measures the hint in the field's own font against the room left inside the frame, less the
    // text margins and 4 more pixels. A longer hint or a narrower field fails here.
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->placeholderText()),
              line->contentsRect().width() - margins.left() - margins.right() - 4)
        << "the hint is read whole, not cut";

    // Attached with the field already open, so whatever it records comes from the typing or from
    // Escape.
    BlocRecorder recorder(m_home);
    QTest::keyClicks(line, u"jb-halb"_s);
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_FALSE(m_screen->isScanning());
    EXPECT_TRUE(m_screen->codeField()->text().isEmpty());
    // Gives an event that was sent by mistake the time to show up; a count of 0 taken at once
    // would prove little.
    waitForIdle(m_home);
    EXPECT_EQ(recorder.count(), 0u) << "Escape opens nothing";
    EXPECT_EQ(m_home->state().status, HomeStatus::dashboard);
}

TEST_F(HomeScreenTest, OpeningTheCodeFieldInANarrowWindowKeepsItsWidth)
{
    openHomeAsOwner();
    ASSERT_FALSE(m_store->state().mobileMode) << "the top bar with the field is shown";
    m_screen->resize(700, 800);
    QApplication::processEvents();
    // Shows that the window really shrinks to 700 with the field closed, so a different width
    // later on comes from opening the field.
    ASSERT_EQ(m_screen->width(), 700);
    m_screen->codeButton()->click();
    ASSERT_TRUE(m_screen->isScanning());
    QApplication::processEvents();
    EXPECT_EQ(m_screen->width(), 700);
    // A larger minimum would make the layout push the window wider, even if it has not done so
    // yet.
    EXPECT_LE(m_screen->minimumSizeHint().width(), 700);

    // What the bar still shows lies side by side, none drawn over another.
    QList<QWidget *> shown;
    // Direct children only: their geometries share the top bar's coordinates and can be compared,
    // while nested widgets would lie inside their parents by nature.
    for (QWidget *child : m_screen->topBar()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            shown << child;
    }
    EXPECT_TRUE(m_screen->avatar()->isVisible()) << "the picture still opens the user menu";
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 compares each pair once and no widget with itself: for three widgets
        // the pairs are 0-1, 0-2 and 1-2.
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << shown[i]->objectName().toStdString() << " over " << shown[j]->objectName().toStdString();
        }
    }
}

TEST_F(HomeScreenTest, AnEmptyCodeChangesNothing)
{
    openHomeAsOwner();
    BlocRecorder recorder(m_home);
    typeCode({});
    waitForIdle(m_home);
    EXPECT_EQ(m_home->state().status, HomeStatus::dashboard);
    // Allows states to be emitted, but the last one must not leave the loading overlay standing.
    EXPECT_FALSE(recorder.count() > 0 && recorder.last().loading);
}

TEST_F(HomeScreenTest, ShiftControlTogglesTheCodeField)
{
    openHomeAsOwner();
    QApplication::setActiveWindow(m_screen.get());
    m_screen->setFocus();
    // Focus arrives through the event loop, so the key press has to wait until the screen really
    // holds it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == m_screen.get(); }));
    ASSERT_FALSE(m_screen->isScanning());
    // The key pressed is Shift while Control is held. The second press below turns this round and
    // sends Control with Shift held, so both orders have to work.
    QTest::keyPress(m_screen.get(), Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_TRUE(m_screen->isScanning());
    EXPECT_EQ(QApplication::focusWidget(), m_screen->codeField()->lineEdit()) << "the field takes the keyboard";
    // Sent to the line edit because it has the focus now; the shortcut must work from inside the
    // field too, or it could open the field but not close it.
    QTest::keyPress(m_screen->codeField()->lineEdit(), Qt::Key_Control, Qt::ShiftModifier);
    EXPECT_FALSE(m_screen->isScanning());
}

TEST_F(HomeScreenTest, TheMaintenanceEntryFollowsTheShopsSwitch)
{
    openHomeAsOwner();
    NavButton *maintenance = m_screen->sidebar()->entry(HomeScreen::maintenanceEntry);
    // isHidden reads the widget's own flag, so the answer does not depend on whether the sidebar
    // around it is visible.
    EXPECT_TRUE(maintenance->isHidden());
    // The screen is not rebuilt: the entry has to appear through the live store document alone.
    writeStore({{"coffeeMode", true}});
    ASSERT_TRUE(waitUntil([&] { return !maintenance->isHidden(); }));
    EXPECT_EQ(m_screen->sidebar()->entryLabel(HomeScreen::jobsEntry), u"Aufträge"_s);
    EXPECT_EQ(m_screen->sidebar()->entryLabel(HomeScreen::inventoryEntry), u"Warenwirtschaft"_s);
}

TEST_F(HomeScreenTest, TheInventoryBadgeCountsThePartsAtWarningLevel)
{
    openHomeAsOwner();
    // The statistics have a document and a subscription of their own; without waiting for both,
    // the value written below could be missed.
    ASSERT_TRUE(waitUntil([&] { return m_store->state().statisticDocument && m_store->followsStatistics(); }));
    NavButton *inventory = m_screen->sidebar()->entry(HomeScreen::inventoryEntry);
    EXPECT_EQ(inventory->badge(), 0);
    AppwriteStatisticsRepository statistics(scope());
    await(statistics.setStatisticsValue(StatisticsCategory::warningParts, 3));
    EXPECT_TRUE(waitUntil([&] { return inventory->badge() == 3; }));
    // Back to 0 as well, so a badge that only ever grows would fail.
    await(statistics.setStatisticsValue(StatisticsCategory::warningParts, 0));
    EXPECT_TRUE(waitUntil([&] { return inventory->badge() == 0; }));
}

TEST_F(HomeScreenTest, TheMigrationBannerGoesWhenTheShopIsMigrated)
{
    const TestShop older = createShop();
    // Marked before the home is opened, so the very first store document already describes an
    // older shop. That is why the steps of openHomeAsOwner are written out here.
    server().markAsOlderShop(older);
    openHome(older, older.ownerEmail, older.ownerPassword);
    EXPECT_FALSE(m_screen->migrationBanner()->isHidden());
    writeStore({{"2Ready", true}});
    EXPECT_TRUE(waitUntil([&] { return m_screen->migrationBanner()->isHidden(); }));
}

TEST_F(HomeScreenTest, AProfileThatCouldNotBeLoadedIsSaidAndJobsSayWhyTheyDoNotOpen)
{
    // The profile is read over a session the backend does not take.
    auto refused = std::make_shared<appwrite::Client>(server().clientSettings());
    // Only the profile repository uses this client. The store and the jobs run on the valid
    // session, so the failure stays limited to the profile.
    refused->setSession(u"abgelaufen"_s);
    const TestShop shop = createShop();
    const auto refusedScope = std::make_shared<StoreScope>(refused);
    openHome(shop, shop.ownerEmail, shop.ownerPassword, {}, refusedScope);
    // The bloc's status is awaited before the visible hint, so a failure here tells whether the
    // load or the display is at fault.
    ASSERT_TRUE(waitUntil([&] { return m_myUser->state().status == MyUserStatus::failure; }));
    ASSERT_TRUE(waitUntil([&] { return m_screen->profileFailure()->isVisible(); }));
    auto *reason = m_screen->profileFailure()->findChild<QLabel *>(u"profileFailureText"_s);
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(),
              u"Ihr Profil konnte nicht geladen werden. Ohne Profil lassen sich keine Aufträge öffnen "
              u"oder anlegen."_s);

    // Opening or starting a job says why nothing opens.
    PageStack stack;
    // Stands in for the page a job is opened from; the route is given it as the caller and shows
    // its notices in this stack.
    auto *caller = new QWidget;
    stack.setRoot(caller);
    stack.resize(800, 600);
    stack.show();
    const HomePageContext context{m_store, m_myUser, m_home, scope()};
    auto opening = jobRoute(context)(caller, JobRouteArguments{});
    // The route is a coroutine and keeps running in the event loop; only when it is ready has it
    // decided whether a page opens.
    ASSERT_TRUE(waitUntil([&] { return opening.isReady(); }));
    // Depth 1 is the root alone, so no editor was pushed.
    EXPECT_EQ(stack.depth(), 1);
    QStringList notices;
    for (const NotificationBar *bar : stack.findChildren<NotificationBar *>())
        notices << bar->title() + u": "_s + bar->message();
    EXPECT_TRUE(notices.contains(u"Fehler: Der Auftrag kann nicht geöffnet werden: Ihr Profil konnte nicht geladen "
                                 u"werden. Laden Sie es auf der Startseite mit „Erneut laden“."_s))
        << notices.join(u" | "_s).toStdString();

    // Signed in again, "Erneut laden" brings the name back.
    refused->setSession(client().session());
    // The scope was created bare from the refused client, so a new session alone is not enough:
    // the repeated read also needs to know the database and the shop.
    refusedScope->setStore(scope()->databaseId(), scope()->storeId()); // what the loaded shop gave the run's scope
    QTest::mouseClick(m_screen->profileFailure()->findChild<QToolButton *>(u"profileRetry"_s), Qt::LeftButton);
    // Works because the profile repository still holds the same client and scope objects that were
    // just given valid values.
    ASSERT_TRUE(waitUntil([&] { return m_myUser->state().status == MyUserStatus::success; }));
    EXPECT_FALSE(m_screen->profileFailure()->isVisible());
    EXPECT_FALSE(m_screen->userName()->text().trimmed().isEmpty());
}

TEST_F(HomeScreenTest, TheSidebarHeaderShowsTheShopNumber)
{
    openHomeAsOwner();
    // Compared with the number the server gave the new shop, since it is not fixed in advance.
    EXPECT_EQ(m_screen->storeNumberLabel()->text(), u"Werkstattnummer: "_s + m_shop.storeNumber);
    EXPECT_TRUE(m_screen->branchLabel()->isHidden()) << "the owner belongs to no branch";
}

// A role and the exact menu it gets. A struct of the same name in the bloc tests does not clash,
// because both sit in unnamed namespaces.
struct MenuCase
{
    bool admin;
    QStringList entries;
};

class OptionsMenu
    : public HomeScreenTest
    , public ::testing::WithParamInterface<MenuCase>
{ };

TEST_P(OptionsMenu, OffersTheProfileOnlyToAdministrators)
{
    const TestShop shop = createShop();
    // The shop number at the end keeps the logins of different shops apart.
    const QString email = u"mitarbeiter-%1@werkstatt.example"_s.arg(GetParam().admin ? u"chef"_s : u"azubi"_s) +
        shop.storeNumber;
    server().createStaff(shop, email, u"geheim-123"_s, u"Mia Muster"_s, GetParam().admin);
    int logouts = 0;
    // The hook replaces the real logout with a counter, so the session stays usable for the rest
    // of the test.
    openHome(shop, email, u"geheim-123"_s, {.logout = [&logouts] { ++logouts; }});
    // No waiting needed: openHome returns only once the screen has stopped waiting for the user.
    ASSERT_EQ(m_myUser->state().status, MyUserStatus::success);
    EXPECT_EQ(m_screen->userName()->text(), u"Mia Muster"_s);
    auto *dashboard = qobject_cast<Dashboard *>(m_screen->pages()->currentPage());
    ASSERT_NE(dashboard, nullptr) << "the first page is the dashboard";
    // The greeting is polled since it may be filled in after the page is built; it uses the first
    // name alone, while the user label shows the full one.
    EXPECT_TRUE(waitUntil([&] { return dashboard->greetingLabel()->text().contains(u" Mia"_s); }));
    // Compares the whole list, so an extra entry or another order fails as well as a missing one.
    EXPECT_EQ(m_screen->optionEntries(), GetParam().entries);
    m_screen->triggerOption(u"Abmelden"_s);
    EXPECT_EQ(logouts, 1);
}

// The menu lies wholly inside the window.
bool insideWindow(const QWidget *menu, const QWidget *window)
{
    // A popup menu is a window of its own and its geometry is in screen coordinates, so the
    // window's corner is mapped to the screen before the two are compared.
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    return frame.contains(menu->geometry());
}

TEST_F(HomeScreenTest, AvatarNameAndArrowOpenTheUserMenuInsideTheWindow)
{
    openHomeAsOwner();
    // One width with plenty of room and one narrow one, where a menu placed at its opener could
    // run over the edge.
    for (const int width : {1600, 700}) {
        m_screen->resize(width, 800);
        QApplication::processEvents();
        QMenu *menu = m_screen->userMenu();
        for (QWidget *opener :
             {static_cast<QWidget *>(m_screen->avatar()), static_cast<QWidget *>(m_screen->userName()),
              static_cast<QWidget *>(m_screen->optionsButton())}) {
            ASSERT_FALSE(menu->isVisible());
            QTest::mouseClick(opener, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }))
                << opener->objectName().toStdString() << " at " << width;
            EXPECT_TRUE(insideWindow(menu, m_screen.get()))
                << opener->objectName().toStdString() << " at " << width << ": menu " << menu->geometry().x() << ","
                << menu->geometry().width();
            // Closed by hand, so the next opener starts from a hidden menu and cannot pass on the
            // one left open.
            menu->hide();
        }
    }
}

// Both roles can log out; editing the profile is what the administrator has on top.
INSTANTIATE_TEST_SUITE_P(Roles, OptionsMenu,
                         ::testing::Values(MenuCase{true, {u"Profil bearbeiten"_s, u"Abmelden"_s}},
                                           MenuCase{false, {u"Abmelden"_s}}));

TEST_F(HomeScreenTest, TheReleaseNotesOverlayCoversTheHomeUntilClosed)
{
    openHomeAsOwner();
    // The notes appear only while the stored version differs, so this counts on no earlier
    // comparison having stored the current one.
    m_home->add(home::HomeLoadVersionComparison{false});
    ASSERT_TRUE(waitUntil([&] { return m_screen->overlay() != nullptr; }));
    auto *overlay = qobject_cast<VersionOverlayView *>(m_screen->overlay());
    ASSERT_NE(overlay, nullptr);
    m_home->add(home::HomeChangeMenu{.status = HomeStatus::customers});
    ASSERT_TRUE(waitUntil([&] { return m_screen->pages()->currentStatus() == HomeStatus::customers; }));
    // The same pointer is expected, so the overlay has to be kept and not closed and built again.
    EXPECT_EQ(m_screen->overlay(), overlay) << "changing pages keeps the overlay";
    overlay->closeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return m_screen->overlay() == nullptr; }));
}

TEST_F(HomeScreenTest, TheReleaseNotesCloseWithEscapeAndAClickBesideThem)
{
    openHomeAsOwner();
    QApplication::setActiveWindow(m_screen.get());
    auto showNotes = [&] {
        // Shows the overlay directly and not through the version comparison, which would stay
        // silent the second time. The lambda returns a value, so it cannot use ASSERT; its callers
        // check the pointer for null.
        m_home->add(home::HomeShowOverlay{{.kind = HomeOverlayKind::releaseNotes}});
        EXPECT_TRUE(waitUntil([&] { return m_screen->overlay() != nullptr; }));
        return qobject_cast<VersionOverlayView *>(m_screen->overlay());
    };

    VersionOverlayView *overlay = showNotes();
    ASSERT_NE(overlay, nullptr);
    // Escape goes to whatever has the focus, so the overlay has to take it first.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == overlay; })) << "the overlay takes the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_screen->overlay() == nullptr; }));

    overlay = showNotes();
    ASSERT_NE(overlay, nullptr);
    const QRect panel = overlay->panel()->geometry();
    // This click goes to the overlay itself at the middle of the panel, and the next one to the
    // panel in the panel's own coordinates. Neither counts as a click beside the notes.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, panel.center());
    QTest::mouseClick(overlay->panel(), Qt::LeftButton, {}, QPoint(panel.width() / 2, 10));
    // Closing runs through the bloc, so a wrongly sent event gets the chance to act before the
    // overlay is checked.
    waitForIdle(m_home);
    EXPECT_EQ(m_screen->overlay(), overlay) << "a click on the notes keeps them";
    // Half the panel's left and top distance lies outside it: with the panel at 200, 100 the click
    // lands at 100, 50.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(panel.left() / 2, panel.top() / 2));
    EXPECT_TRUE(waitUntil([&] { return m_screen->overlay() == nullptr; }));
    EXPECT_FALSE(m_home->state().overlay);
}

TEST_F(HomeScreenTest, LeavingAPageDestroysItAndComingBackBuildsItAnew)
{
    openHomeAsOwner();
    // A QPointer turns null when its widget is destroyed, which makes the destruction observable
    // without touching a dead object.
    QPointer<QWidget> jobs;
    m_home->add(home::HomeChangeMenu{.status = HomeStatus::jobs});
    ASSERT_TRUE(waitUntil([&] { return m_screen->pages()->currentStatus() == HomeStatus::jobs; }));
    jobs = m_screen->pages()->currentPage();
    // Same page with a job id added: the id has to reach the existing page, and building a new one
    // would lose what it shows.
    m_home->add(home::HomeChangeMenu{.status = HomeStatus::jobs, .jobId = u"j1"_s});
    waitForIdle(m_home);
    EXPECT_EQ(m_screen->pages()->currentPage(), jobs.data()) << "the page already shown is kept";
    m_home->add(home::HomeChangeMenu{.status = HomeStatus::dashboard});
    // Polled because the destruction may come only after the page has changed.
    ASSERT_TRUE(waitUntil([&] { return jobs.isNull(); }));
    m_home->add(home::HomeChangeMenu{.status = HomeStatus::jobs});
    ASSERT_TRUE(waitUntil([&] { return m_screen->pages()->currentStatus() == HomeStatus::jobs; }));
    EXPECT_NE(m_screen->pages()->currentPage(), nullptr);
}

// Every page stands on the same ground, the theme's surface, whether its feature is built or not.
TEST_F(HomeScreenTest, EveryPageHasTheThemesGroundInBothLightnesses)
{
    openHomeAsOwner();
    for (const bool dark : {false, true}) {
        // The theme and the bloc's dark mode are set separately, with the scheme built from the
        // shop's own colours, so the expected surface fits this shop.
        applyTheme(schemeFor({m_store->state().store->appColor, m_store->state().store->secondaryColor}, dark));
        m_store->add(store::ChangeLightness{dark});
        ASSERT_TRUE(waitUntil([&] { return m_store->state().darkMode == dark; }));
        for (const HomeStatus page : {HomeStatus::dashboard, HomeStatus::customers, HomeStatus::jobs}) {
            m_home->add(home::HomeChangeMenu{.status = page});
            ASSERT_TRUE(waitUntil([&] { return m_screen->pages()->currentStatus() == page; }));
            QApplication::processEvents();
            // The top right corner of the page area holds no content on any of these pages.
            QWidget *pages = m_screen->pages();
            // Taken 40 pixels from the right edge and 12 from the top of the page area, then
            // mapped to the screen widget, since the picture grabbed below covers the whole
            // screen. In an area 1000 wide that is 960, 12 plus the area's offset.
            const QPoint probe = pages->mapTo(m_screen.get(), QPoint(pages->width() - 40, 12));
            const QColor ground = m_screen->grab().toImage().pixelColor(probe);
            EXPECT_EQ(ground, currentScheme().surface)
                << homeStatusTitle(page).toStdString() << (dark ? " dark" : " light");
            // A page not built yet says so in a tone that reads on that ground.
            if (auto *note = pages->findChild<QLabel *>(u"note"_s))
                EXPECT_GE(contrast(note->palette().color(note->foregroundRole()), ground), 4.5)
                    << homeStatusTitle(page).toStdString() << (dark ? " dark" : " light");
            else
                EXPECT_TRUE(page == HomeStatus::dashboard || page == HomeStatus::jobs || page == HomeStatus::customers)
                    << homeStatusTitle(page).toStdString();
        }
    }
}

TEST_F(HomeScreenTest, TheFirstRunWizardOpensOnceWhileItIsOpen)
{
    int opened = 0;
    bool finish = false;
    HomeScreenHooks hooks;
    hooks.openOnboarding = [&](QWidget *) -> QCoro::Task<> {
        ++opened;
        while (!finish)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    };
    openHomeAsOwner(std::move(hooks));
    // A shop due for the wizard: the first store change after the home screen appeared opens it.
    writeStore({{"storeName", "Erste Änderung"}, {"FirstTime", true}});
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    writeStore({{"storeName", "Zweite Änderung"}});
    // Waits until the second change has reached the bloc; checking the counter earlier would pass
    // without the change having had any effect.
    ASSERT_TRUE(waitUntil([&] { return m_store->state().store->storeName == u"Zweite Änderung"_s; }));
    EXPECT_EQ(opened, 1) << "a store change while the wizard is open does not stack a second one";
    finish = true;
    // The loop notices finish at its next wake-up, so the screen learns of the closing a little
    // later.
    ASSERT_TRUE(waitUntil([&] { return !m_screen->isOnboardingOpen(); }));
    // With the flag off, a store change that arrives after the wizard has closed must not open it
    // again, and the count stays at 1.
    writeStore({{"FirstTime", false}});
    ASSERT_TRUE(waitUntil([&] { return !m_store->state().store->firstTime; }));
    EXPECT_EQ(opened, 1);
}

} // namespace
