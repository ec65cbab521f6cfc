#include "shell_fixture.h"
#include "support/readability.h"

#include "app/app_view.h"
#include "app/pages/home_page_factory.h"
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
    void openHome(const TestShop &shop, const QString &email, const QString &password, HomeScreenHooks hooks = {})
    {
        await(appwrite::Account(client()).createEmailPasswordSession(email, password));
        m_shop = shop;
        store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope()),
                                            std::make_shared<AppwriteStoreRepository>(scope()));
        store->add(store::GetStore{});
        ASSERT_TRUE(waitUntil([&] { return store->state().store && store->followsStore(); }));
        myUser = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(scope()));
        myUser->add(my_user::GetMyUser{});
        home = std::make_shared<HomeBloc>(returnCardLookup(scope()));
        const HomePageContext context{store, myUser, home, scope()};
        if (!hooks.createPage)
            hooks.createPage = homePageFactory(context);
        screen = std::make_unique<HomeScreen>(context, std::move(hooks));
        screen->resize(1200, 800);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isWaitingForUser(); }));
    }

    void openHomeAsOwner(HomeScreenHooks hooks = {})
    {
        const TestShop shop = createShop();
        openHome(shop, shop.ownerEmail, shop.ownerPassword, std::move(hooks));
    }

    void writeStore(const Json &data)
    {
        appwrite::ClientSettings settings{server().endpoint(), server().projectId(), {}};
        appwrite::Client owner(settings);
        await(appwrite::Account(owner).createEmailPasswordSession(m_shop.ownerEmail, m_shop.ownerPassword));
        await(appwrite::Databases(owner).updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                        m_shop.storeId, data));
    }

    void typeCode(const QString &code)
    {
        screen->codeButton()->click();
        ASSERT_TRUE(screen->isScanning());
        QTest::keyClicks(screen->codeField()->lineEdit(), code);
        QTest::keyClick(screen->codeField()->lineEdit(), Qt::Key_Return);
    }

    void TearDown() override
    {
        screen.reset();
        if (home)
            home->close();
        if (myUser)
            myUser->close();
        if (store)
            store->close();
        ShellTest::TearDown();
    }

    TestShop m_shop;
    std::shared_ptr<StoreBloc> store;
    std::shared_ptr<MyUserBloc> myUser;
    std::shared_ptr<HomeBloc> home;
    std::unique_ptr<HomeScreen> screen;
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
    EXPECT_FALSE(screen->isScanning()) << "the field closes after a submit";
    EXPECT_TRUE(screen->codeField()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return home->state().status == c.page && waitForIdle(home); }));
    EXPECT_EQ(screen->pages()->currentStatus(), c.page);
    if (c.highlighted >= 0) {
        EXPECT_EQ(screen->sidebar()->selectedIndex(), c.highlighted);
    }
    if (c.editorNotice) {
        // The id is used once: dropped before the editor would open.
        EXPECT_FALSE(home->state().invoiceId);
        EXPECT_FALSE(home->state().maintenanceId);
        EXPECT_FALSE(screen->findChildren<NotificationBar *>().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, ScannedIntoTheCodeField,
                         ::testing::Values(ScanCase{"jb-job1", HomeStatus::jobs, HomeScreen::jobsEntry, false},
                                           ScanCase{"pt-abcdefgh", HomeStatus::inventory, HomeScreen::inventoryEntry,
                                                    false},
                                           ScanCase{"iv-rechnung", HomeStatus::invoices, -1, true},
                                           ScanCase{"wt-wartung", HomeStatus::maintenance, -1, true}));

TEST_F(HomeScreenTest, ABareCodeOpensTheLiveJobWithThatReturnCardAndTheHighestNumber)
{
    openHomeAsOwner();
    auto storeJob = [&](const char *number, const char *card, bool archived) {
        Job job;
        job.number = QString::fromUtf8(number);
        job.customer = u"Laufkundschaft"_s;
        job.returnCard = QString::fromUtf8(card);
        job.archived = archived;
        const Json stored = await(appwrite::Databases(client()).createDocument(
            m_shop.databaseId, QString::fromLatin1(JobRecords::collectionId), u"unique()"_s,
            JobEntity::toJson(job, m_shop.storeId)));
        return jsonString(stored, "$id");
    };
    storeJob("10", "RK-7", false);
    const QString live = storeJob("20", "RK-7", false);
    storeJob("30", "RK-7", true);

    typeCode(u"RK-7"_s);
    ASSERT_TRUE(waitUntil([&] { return home->state().status == HomeStatus::jobs; }));
    EXPECT_EQ(home->state().jobId, live);

    // A code that matches nothing leaves the page as it is.
    home->add(home::HomeChangeMenu{.status = HomeStatus::customers});
    typeCode(u"RK-8"_s);
    ASSERT_TRUE(waitUntil([&] { return home->state().status == HomeStatus::customers && waitForIdle(home); }));
    EXPECT_FALSE(home->state().loading);
    EXPECT_FALSE(screen->isLoadingShown());
    EXPECT_EQ(home->state().status, HomeStatus::customers);
}

// The notices the screen shows for rejected codes, newest last.
QStringList noticesOf(const QWidget *screen)
{
    QStringList messages;
    for (const NotificationBar *bar : screen->findChildren<NotificationBar *>())
        messages << bar->message();
    return messages;
}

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
    home->add(home::HomeChangeMenu{.status = HomeStatus::customers});
    const QString code = QString::fromUtf8(c.code);
    typeCode(code);
    ASSERT_TRUE(waitUntil([&] { return noticesOf(screen.get()).contains(c.message); })) << c.code;
    EXPECT_EQ(home->state().status, HomeStatus::customers) << "the page stays";
    EXPECT_FALSE(screen->isLoadingShown());
    EXPECT_TRUE(screen->isScanning()) << "the field opens again";
    EXPECT_EQ(screen->codeField()->text(), code) << "what was typed is not lost";
}

INSTANTIATE_TEST_SUITE_P(Codes, RejectedCodes,
                         ::testing::Values(RejectedCase{"RK-unbekannt", home_texts::noJobForCode},
                                           RejectedCase{"irgendein Text", home_texts::malformedCode},
                                           RejectedCase{"jb-kein/Auftrag", home_texts::malformedCode}));

TEST_F(HomeScreenTest, TheCodeFieldNamesWhatItAcceptsAndEscapeClosesIt)
{
    openHomeAsOwner();
    QApplication::setActiveWindow(screen.get());
    screen->codeButton()->click();
    ASSERT_TRUE(screen->isScanning());
    QLineEdit *line = screen->codeField()->lineEdit();
    for (const QString &accepted : {u"jb-"_s, u"pt-"_s, u"iv-"_s, u"wt-"_s, u"Rückgabekarte"_s})
        EXPECT_TRUE(line->placeholderText().contains(accepted)) << accepted.toStdString();
    QApplication::processEvents();
    const QMargins margins = line->textMargins();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->placeholderText()),
              line->contentsRect().width() - margins.left() - margins.right() - 4)
        << "the hint is read whole, not cut";

    BlocRecorder recorder(home);
    QTest::keyClicks(line, u"jb-halb"_s);
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_FALSE(screen->isScanning());
    EXPECT_TRUE(screen->codeField()->text().isEmpty());
    waitForIdle(home);
    EXPECT_EQ(recorder.count(), 0u) << "Escape opens nothing";
    EXPECT_EQ(home->state().status, HomeStatus::dashboard);
}

TEST_F(HomeScreenTest, OpeningTheCodeFieldInANarrowWindowKeepsItsWidth)
{
    openHomeAsOwner();
    ASSERT_FALSE(store->state().mobileMode) << "the top bar with the field is shown";
    screen->resize(700, 800);
    QApplication::processEvents();
    ASSERT_EQ(screen->width(), 700);
    screen->codeButton()->click();
    ASSERT_TRUE(screen->isScanning());
    QApplication::processEvents();
    EXPECT_EQ(screen->width(), 700);
    EXPECT_LE(screen->minimumSizeHint().width(), 700);

    // What the bar still shows lies side by side, none drawn over another.
    QList<QWidget *> shown;
    for (QWidget *child : screen->topBar()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            shown << child;
    }
    EXPECT_TRUE(screen->avatar()->isVisible()) << "the picture still opens the user menu";
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << shown[i]->objectName().toStdString() << " over " << shown[j]->objectName().toStdString();
        }
    }
}

TEST_F(HomeScreenTest, AnEmptyCodeChangesNothing)
{
    openHomeAsOwner();
    BlocRecorder recorder(home);
    typeCode({});
    waitForIdle(home);
    EXPECT_EQ(home->state().status, HomeStatus::dashboard);
    EXPECT_FALSE(recorder.count() > 0 && recorder.last().loading);
}

TEST_F(HomeScreenTest, ShiftControlTogglesTheCodeField)
{
    openHomeAsOwner();
    QApplication::setActiveWindow(screen.get());
    screen->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == screen.get(); }));
    ASSERT_FALSE(screen->isScanning());
    QTest::keyPress(screen.get(), Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_TRUE(screen->isScanning());
    EXPECT_EQ(QApplication::focusWidget(), screen->codeField()->lineEdit()) << "the field takes the keyboard";
    QTest::keyPress(screen->codeField()->lineEdit(), Qt::Key_Control, Qt::ShiftModifier);
    EXPECT_FALSE(screen->isScanning());
}

TEST_F(HomeScreenTest, TheMaintenanceEntryFollowsTheShopsSwitch)
{
    openHomeAsOwner();
    NavButton *maintenance = screen->sidebar()->entry(HomeScreen::maintenanceEntry);
    EXPECT_TRUE(maintenance->isHidden());
    writeStore({{"coffeeMode", true}});
    ASSERT_TRUE(waitUntil([&] { return !maintenance->isHidden(); }));
    EXPECT_EQ(screen->sidebar()->entryLabel(HomeScreen::jobsEntry), u"Aufträge"_s);
    EXPECT_EQ(screen->sidebar()->entryLabel(HomeScreen::inventoryEntry), u"Warenwirtschaft"_s);
}

TEST_F(HomeScreenTest, TheInventoryBadgeCountsThePartsAtWarningLevel)
{
    openHomeAsOwner();
    ASSERT_TRUE(waitUntil([&] { return store->state().statisticDocument && store->followsStatistics(); }));
    NavButton *inventory = screen->sidebar()->entry(HomeScreen::inventoryEntry);
    EXPECT_EQ(inventory->badge(), 0);
    AppwriteStatisticsRepository statistics(scope());
    await(statistics.setStatisticsValue(StatisticsCategory::warningParts, 3));
    EXPECT_TRUE(waitUntil([&] { return inventory->badge() == 3; }));
    await(statistics.setStatisticsValue(StatisticsCategory::warningParts, 0));
    EXPECT_TRUE(waitUntil([&] { return inventory->badge() == 0; }));
}

TEST_F(HomeScreenTest, TheMigrationBannerGoesWhenTheShopIsMigrated)
{
    openHomeAsOwner();
    EXPECT_FALSE(screen->migrationBanner()->isHidden());
    writeStore({{"2Ready", true}});
    EXPECT_TRUE(waitUntil([&] { return screen->migrationBanner()->isHidden(); }));
}

TEST_F(HomeScreenTest, TheSidebarHeaderShowsTheShopNumber)
{
    openHomeAsOwner();
    EXPECT_EQ(screen->storeNumberLabel()->text(), u"Werkstattnummer: "_s + m_shop.storeNumber);
    EXPECT_TRUE(screen->branchLabel()->isHidden()) << "the owner belongs to no branch";
}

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
    const QString email = u"mitarbeiter-%1@werkstatt.example"_s.arg(GetParam().admin ? u"chef"_s : u"azubi"_s) +
        shop.storeNumber;
    server().createStaff(shop, email, u"geheim-123"_s, u"Mia Muster"_s, GetParam().admin);
    int logouts = 0;
    openHome(shop, email, u"geheim-123"_s, {.logout = [&logouts] { ++logouts; }});
    ASSERT_EQ(myUser->state().status, MyUserStatus::success);
    EXPECT_EQ(screen->userName()->text(), u"Mia Muster"_s);
    auto *dashboard = qobject_cast<Dashboard *>(screen->pages()->currentPage());
    ASSERT_NE(dashboard, nullptr) << "the first page is the dashboard";
    EXPECT_TRUE(waitUntil([&] { return dashboard->greetingLabel()->text().contains(u" Mia"_s); }));
    EXPECT_EQ(screen->optionEntries(), GetParam().entries);
    screen->triggerOption(u"Logout"_s);
    EXPECT_EQ(logouts, 1);
}

// The menu lies wholly inside the window.
bool insideWindow(const QWidget *menu, const QWidget *window)
{
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    return frame.contains(menu->geometry());
}

TEST_F(HomeScreenTest, AvatarNameAndArrowOpenTheUserMenuInsideTheWindow)
{
    openHomeAsOwner();
    for (const int width : {1600, 700}) {
        screen->resize(width, 800);
        QApplication::processEvents();
        QMenu *menu = screen->userMenu();
        for (QWidget *opener : {static_cast<QWidget *>(screen->avatar()), static_cast<QWidget *>(screen->userName()),
                                static_cast<QWidget *>(screen->optionsButton())}) {
            ASSERT_FALSE(menu->isVisible());
            QTest::mouseClick(opener, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }))
                << opener->objectName().toStdString() << " at " << width;
            EXPECT_TRUE(insideWindow(menu, screen.get()))
                << opener->objectName().toStdString() << " at " << width << ": menu " << menu->geometry().x() << ","
                << menu->geometry().width();
            menu->hide();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, OptionsMenu,
                         ::testing::Values(MenuCase{true, {u"Profil bearbeiten"_s, u"Logout"_s}},
                                           MenuCase{false, {u"Logout"_s}}));

TEST_F(HomeScreenTest, TheReleaseNotesOverlayCoversTheHomeUntilClosed)
{
    openHomeAsOwner();
    home->add(home::HomeLoadVersionComparison{false});
    ASSERT_TRUE(waitUntil([&] { return screen->overlay() != nullptr; }));
    auto *overlay = qobject_cast<VersionOverlayView *>(screen->overlay());
    ASSERT_NE(overlay, nullptr);
    home->add(home::HomeChangeMenu{.status = HomeStatus::customers});
    ASSERT_TRUE(waitUntil([&] { return screen->pages()->currentStatus() == HomeStatus::customers; }));
    EXPECT_EQ(screen->overlay(), overlay) << "changing pages keeps the overlay";
    overlay->closeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return screen->overlay() == nullptr; }));
}

TEST_F(HomeScreenTest, TheReleaseNotesCloseWithEscapeAndAClickBesideThem)
{
    openHomeAsOwner();
    QApplication::setActiveWindow(screen.get());
    auto showNotes = [&] {
        home->add(home::HomeShowOverlay{{.kind = HomeOverlayKind::releaseNotes}});
        EXPECT_TRUE(waitUntil([&] { return screen->overlay() != nullptr; }));
        return qobject_cast<VersionOverlayView *>(screen->overlay());
    };

    VersionOverlayView *overlay = showNotes();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == overlay; })) << "the overlay takes the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return screen->overlay() == nullptr; }));

    overlay = showNotes();
    ASSERT_NE(overlay, nullptr);
    const QRect panel = overlay->panel()->geometry();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, panel.center());
    QTest::mouseClick(overlay->panel(), Qt::LeftButton, {}, QPoint(panel.width() / 2, 10));
    waitForIdle(home);
    EXPECT_EQ(screen->overlay(), overlay) << "a click on the notes keeps them";
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(panel.left() / 2, panel.top() / 2));
    EXPECT_TRUE(waitUntil([&] { return screen->overlay() == nullptr; }));
    EXPECT_FALSE(home->state().overlay);
}

TEST_F(HomeScreenTest, LeavingAPageDestroysItAndComingBackBuildsItAnew)
{
    openHomeAsOwner();
    QPointer<QWidget> jobs;
    home->add(home::HomeChangeMenu{.status = HomeStatus::jobs});
    ASSERT_TRUE(waitUntil([&] { return screen->pages()->currentStatus() == HomeStatus::jobs; }));
    jobs = screen->pages()->currentPage();
    home->add(home::HomeChangeMenu{.status = HomeStatus::jobs, .jobId = u"j1"_s});
    waitForIdle(home);
    EXPECT_EQ(screen->pages()->currentPage(), jobs.data()) << "the page already shown is kept";
    home->add(home::HomeChangeMenu{.status = HomeStatus::dashboard});
    ASSERT_TRUE(waitUntil([&] { return jobs.isNull(); }));
    home->add(home::HomeChangeMenu{.status = HomeStatus::jobs});
    ASSERT_TRUE(waitUntil([&] { return screen->pages()->currentStatus() == HomeStatus::jobs; }));
    EXPECT_NE(screen->pages()->currentPage(), nullptr);
}

// Every page stands on the same ground, the theme's surface, whether its feature is built or not.
TEST_F(HomeScreenTest, EveryPageHasTheThemesGroundInBothLightnesses)
{
    openHomeAsOwner();
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({store->state().store->appColor, store->state().store->secondaryColor}, dark));
        store->add(store::ChangeLightness{dark});
        ASSERT_TRUE(waitUntil([&] { return store->state().darkMode == dark; }));
        for (const HomeStatus page : {HomeStatus::dashboard, HomeStatus::customers, HomeStatus::jobs}) {
            home->add(home::HomeChangeMenu{.status = page});
            ASSERT_TRUE(waitUntil([&] { return screen->pages()->currentStatus() == page; }));
            QApplication::processEvents();
            // The top right corner of the page area holds no content on any of these pages.
            QWidget *pages = screen->pages();
            const QPoint probe = pages->mapTo(screen.get(), QPoint(pages->width() - 40, 12));
            const QColor ground = screen->grab().toImage().pixelColor(probe);
            EXPECT_EQ(ground, currentScheme().surface)
                << homeStatusTitle(page).toStdString() << (dark ? " dark" : " light");
            // A page not built yet says so in a tone that reads on that ground.
            if (auto *note = pages->findChild<QLabel *>(u"note"_s))
                EXPECT_GE(contrast(note->palette().color(note->foregroundRole()), ground), 4.5)
                    << homeStatusTitle(page).toStdString() << (dark ? " dark" : " light");
            else
                EXPECT_EQ(page, HomeStatus::dashboard);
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
    // A new shop is due for the wizard: the first store change after the home screen appeared opens it.
    writeStore({{"storeName", "Erste Änderung"}});
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    writeStore({{"storeName", "Zweite Änderung"}});
    ASSERT_TRUE(waitUntil([&] { return store->state().store->storeName == u"Zweite Änderung"_s; }));
    EXPECT_EQ(opened, 1) << "a store change while the wizard is open does not stack a second one";
    finish = true;
    ASSERT_TRUE(waitUntil([&] { return !screen->isOnboardingOpen(); }));
    writeStore({{"FirstTime", false}});
    ASSERT_TRUE(waitUntil([&] { return !store->state().store->firstTime; }));
    EXPECT_EQ(opened, 1);
}

} // namespace
