// The settings hub against the local server, offscreen: which tiles the owner and a staff member see, the storage
// places switch taking its tile away while the hub is shown, the columns at the window's width, and the general
// settings opening their pages. What the hub hides from staff the server refuses them too.
#include "app/pages/home_page_factory.h"
#include "components/custom_list_tile.h"
#include "components/custom_text_field.h"
#include "features/settings/screens/general_settings/general_settings_screen.h"
#include "features/settings/screens/settings_hub/settings_screen.h"
#include "features/settings/screens/shop_data/shop_data_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "repositories/worker_repository/appwrite_worker_repository.h"
#include "settings/settings_fixture.h"
#include "support/await_task.h"
#include "support/wait_until.h"
#include "widgets/page_stack.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Works on two levels. The table of views calls settingsTiles as a plain function, while the
// fixture further down drives a real SettingsScreen over a StoreBloc and a MyUserBloc loaded from
// the server. openHub does that loading and leaves both blocs in the fixture, so a test that needs
// other callbacks calls it first and then builds its own hub over the same blocs. Changes reach
// the hub asynchronously, which is why the tests wait with waitUntil after a write or a click.
// Expected tile lists come from kAdminAll with titles taken out by without().
struct TilesCase
{
    // Becomes part of the test's name through the generator lambda below, so it must be unique
    // among the cases and hold nothing but letters, digits and underscores.
    const char *name;
    SettingsHubView view;
    // In display order: whole lists are compared, so a tile in the wrong place fails just like a
    // missing one.
    QStringList titles;
};

// Needs no set-up of its own, because settingsTiles depends on nothing but its arguments here: no
// server, no bloc, no window.
class SettingsTilesTest : public ::testing::TestWithParam<TilesCase>
{ };

// Every area's page as if it were built, so only rights and switches decide.
TEST_P(SettingsTilesTest, RightsAndSwitchesDecideTheTiles)
{
    const TilesCase &c = GetParam();
    QStringList titles;
    for (const SettingsTile &tile : settingsTiles(
             c.view, [](HomeStatus) { return true; }, [](QWidget *) {}))
        titles << tile.title;
    EXPECT_EQ(titles, c.titles);
}

// The 15 titles an administrator gets with the default switches when all pages count as built. A
// new tile has to be entered here at its place in the order, or the comparisons derived from this
// list fail.
const QStringList kAdminAll = {u"Allgemeine Einstellungen"_s,
                               u"Filialen"_s,
                               u"Mitarbeiter"_s,
                               u"Lokale Einstellungen"_s,
                               u"Backups"_s,
                               u"Gerätedatenbank"_s,
                               u"Statusverwaltung"_s,
                               u"Lagerfachverwaltung"_s,
                               u"Auftragsabwicklung"_s,
                               u"Zustandsdatenbank"_s,
                               u"Fehlerdatenbank"_s,
                               u"Leihgeräte"_s,
                               u"Angebote"_s,
                               u"Partneranbindungen"_s,
                               u"Support"_s};

// Works on its own copy, so kAdminAll stays whole, and keeps the order of what is left. A title
// that is not in the list is passed over silently; a typo in `gone` therefore shows up later as a
// difference between the lists.
QStringList without(QStringList titles, const QStringList &gone)
{
    for (const QString &title : gone)
        titles.removeAll(title);
    return titles;
}

// Each case differs from the admin view in one point: staff lose three titles (15 to 12),
// switched-off storage places and mobile mode one each (15 to 14). Fields left out of the braces
// keep their defaults, so the admin case also pins those: storage places on, mobile mode off.
INSTANTIATE_TEST_SUITE_P(
    Views, SettingsTilesTest,
    ::testing::Values(TilesCase{"admin", {.admin = true}, kAdminAll},
                      TilesCase{"staff",
                                {.admin = false},
                                without(kAdminAll, {u"Mitarbeiter"_s, u"Backups"_s, u"Partneranbindungen"_s})},
                      TilesCase{"noStoragePlaces",
                                {.admin = true, .useStoragePlaces = false},
                                without(kAdminAll, {u"Lagerfachverwaltung"_s})},
                      TilesCase{"mobile", {.admin = true, .mobileMode = true}, without(kAdminAll, {u"Angebote"_s})}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// Keeps the hub and its blocs as members, so that TearDown can take them apart in order even when
// an ASSERT leaves a test early.
class SettingsHubTest : public SettingsPageTest
{
protected:
    void TearDown() override
    {
        // The hub goes first because it was built on both blocs; they are closed next, before the
        // base fixture takes down its own part. The null checks cover a test that ended before
        // openHub had made them.
        m_hub.reset();
        if (m_store)
            m_store->close();
        if (m_myUser)
            m_myUser->close();
        SettingsPageTest::TearDown();
    }

    // The hub of the user signed in on `userScope`, in a window of the given width.
    SettingsScreen *openHub(std::shared_ptr<StoreScope> userScope, int width)
    {
        // Overwrites the members without closing earlier blocs. A test that opens a second hub has
        // to reset m_hub and close both blocs itself beforehand.
        m_store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(userScope),
                                              std::make_shared<AppwriteStoreRepository>(userScope));
        m_store->add(store::GetStore{});
        // Having the store is not enough: a test may write to it right after this call, and a bloc
        // that does not follow the store yet could miss that change. EXPECT is used because ASSERT
        // returns without a value and does not compile in a function that returns a pointer.
        EXPECT_TRUE(waitUntil([&] { return m_store->state().store && m_store->followsStore(); }));
        m_myUser = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(userScope));
        m_myUser->add(my_user::GetMyUser{});
        EXPECT_TRUE(waitUntil([&] { return m_myUser->state().user.has_value(); }));
        // homePageBuilt gives the application's own answer about which areas have a page, unlike
        // the constant true of the tile table. With changeMenu empty, this hub suits tests that
        // look at it; those that follow a click replace it.
        m_hub = std::make_unique<SettingsScreen>(
            SettingsHubInputs{.store = m_store, .myUser = m_myUser, .pageBuilt = homePageBuilt, .changeMenu = {}});
        m_hub->resize(width, 900);
        m_hub->show();
        // The fixture keeps ownership, so the pointer is dead once m_hub is reset or replaced.
        return m_hub.get();
    }

    std::shared_ptr<StoreBloc> m_store;
    std::shared_ptr<MyUserBloc> m_myUser;
    std::unique_ptr<SettingsScreen> m_hub;
};

// Writes the switch into the store document while the hub stays open, off and then on again, so
// both directions have to arrive through the store bloc and not through a newly built hub.
TEST_F(SettingsHubTest, TheOwnerSeesEveryBuiltAreaAndTheStoragePlacesFollowTheSwitch)
{
    SettingsScreen *hub = openHub(scope(), 700);
    EXPECT_EQ(hub->settingsTileTitles(), without(kAdminAll, {u"Partneranbindungen"_s}));
    // 700 pixels hold one column of 530, but not two, which need 1060.
    EXPECT_EQ(hub->columnCount(), 1);

    writeStore({{"useStoragePlaces", false}});
    EXPECT_TRUE(waitUntil([&] { return !hub->settingsTileTitles().contains(u"Lagerfachverwaltung"_s); }))
        << "the tile goes while the hub is shown";
    // Tiles carry their title as object name, so this shows that the widget itself has left the
    // hub and not just its title the list.
    EXPECT_EQ(hub->findChild<QWidget *>(u"Lagerfachverwaltung"_s), nullptr);
    writeStore({{"useStoragePlaces", true}});
    EXPECT_TRUE(waitUntil([&] { return hub->settingsTileTitles().contains(u"Lagerfachverwaltung"_s); }));
}

TEST_F(SettingsHubTest, ATileSwitchesTheHomePageToItsArea)
{
    auto home = std::make_shared<HomeBloc>(JobCodeLookup{});
    // Called for the blocs it loads. Its hub has no changeMenu and is thrown away at once.
    openHub(scope(), 700);
    m_hub.reset();
    // The hub belongs to the fixture and outlives the test body, whose local `home` is gone by the
    // time TearDown runs. A weak reference neither dangles then nor keeps the home bloc alive.
    std::weak_ptr<HomeBloc> weak = home;
    m_hub = std::make_unique<SettingsScreen>(SettingsHubInputs{
        .store = m_store, .myUser = m_myUser, .pageBuilt = homePageBuilt, .changeMenu = [weak](HomeStatus status) {
            if (const auto bloc = weak.lock())
                bloc->add(home::HomeChangeMenu{.status = status});
        }});
    m_hub->resize(700, 900);
    m_hub->show();
    for (const auto &[title, status] : {std::pair{u"Allgemeine Einstellungen"_s, HomeStatus::general},
                                        std::pair{u"Leihgeräte"_s, HomeStatus::loaners}}) {
        QWidget *tile = m_hub->findChild<QWidget *>(title);
        ASSERT_NE(tile, nullptr) << title.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton);
        // The copy gives the lambda a variable of its own, since some compilers refuse to capture
        // a structured binding directly.
        EXPECT_TRUE(waitUntil([&, status = status] { return home->state().status == status; })) << title.toStdString();
    }
}

// A narrow window hides the home screen's top bar: the hub then carries the user, the profile and the logout.
TEST_F(SettingsHubTest, ANarrowWindowShowsTheUserAndTheMenuOnlyThere)
{
    openHub(scope(), 700);
    int logouts = 0;
    m_hub = std::make_unique<SettingsScreen>(SettingsHubInputs{
        .store = m_store, .myUser = m_myUser, .pageBuilt = homePageBuilt, .changeMenu = {}, .logout = [&logouts] {
            ++logouts;
        }});
    m_hub->resize(700, 900);
    m_hub->show();
    EXPECT_FALSE(m_hub->userHeader()->isVisible()) << "a wide window has the top bar";
    // The window keeps its 700 pixels; the mode is set in the store bloc, so the header reacts to
    // the bloc's state and not to the widget's size.
    m_store->add(store::SetMobileMode{.mobile = true});
    ASSERT_TRUE(waitUntil([&] { return m_hub->userHeader()->isVisible(); }));
    const MyUser &me = *m_myUser->state().user;
    // Relies on the name being the last label in the header: a label added behind it would be read
    // instead.
    const auto *name = m_hub->userHeader()->findChildren<QLabel *>().last();
    // Trimming covers a user without a last name: "Kim" plus a blank plus nothing gives "Kim".
    EXPECT_EQ(name->text(), (me.firstName + u' ' + me.lastName).trimmed());
    EXPECT_EQ(m_hub->userMenuEntries(), (QStringList{u"Profil bearbeiten"_s, u"Abmelden"_s}));
    EXPECT_FALSE(m_hub->settingsTileTitles().contains(u"Angebote"_s));
    auto *options = m_hub->findChild<QToolButton *>(u"userOptions"_s);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->accessibleName(), u"Optionen anzeigen"_s);
    // Triggers the entry directly, without opening the menu on screen. The list checked above ends
    // with the logout.
    options->menu()->actions().last()->trigger();
    EXPECT_EQ(logouts, 1);
}

// The version line at the bottom opens what is new in this version.
TEST_F(SettingsHubTest, TheVersionLineShowsWhatIsNew)
{
    openHub(scope(), 700);
    int shown = 0;
    m_hub = std::make_unique<SettingsScreen>(SettingsHubInputs{
        .store = m_store, .myUser = m_myUser, .pageBuilt = homePageBuilt, .changeMenu = {}, .showVersion = [&shown] {
            ++shown;
        }});
    m_hub->resize(700, 900);
    m_hub->show();
    auto *line = m_hub->findChild<QLabel *>(u"versionLine"_s);
    ASSERT_NE(line, nullptr);
    // A QLabel has no clicked signal, so this checks that the mouse event on the line is turned
    // into the callback.
    QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_EQ(shown, 1);
}

TEST_F(SettingsHubTest, StaffSeeNoAdminTileAndTheServerRefusesThemTheWorkersToo)
{
    const QString email = uniqueEmail(u"kollege"_s);
    server().createStaff(shop(), email, kStaffPassword, u"Kim Kollege"_s, false);
    std::unique_ptr<appwrite::Client> staff = signedInClient(email, kStaffPassword);
    const std::shared_ptr<StoreScope> staffScope = scopeOf(*staff);
    SettingsScreen *hub = openHub(staffScope, 700);
    EXPECT_FALSE(m_myUser->state().user->admin);
    // The same list as in the staff case of the table. The partner tile would be missing here for
    // two reasons, the rights and its page not being built.
    EXPECT_EQ(hub->settingsTileTitles(), without(kAdminAll, {u"Mitarbeiter"_s, u"Backups"_s, u"Partneranbindungen"_s}));
    for (const QString &adminOnly : {u"Mitarbeiter"_s, u"Backups"_s, u"Partneranbindungen"_s})
        EXPECT_EQ(hub->findChild<QWidget *>(adminOnly), nullptr) << adminOnly.toStdString();
    EXPECT_EQ(hub->userMenuEntries(), QStringList{u"Abmelden"_s}) << "staff edit no profile from the hub";

    // Hiding is not the guard: the user-management function refuses staff a new worker.
    Worker worker;
    worker.firstName = u"Neu"_s;
    worker.lastName = u"Kraft"_s;
    // A fresh address, so the refusal cannot come from one already in use and the search below
    // cannot hit another worker.
    worker.email = uniqueEmail(u"neu"_s);
    AppwriteWorkerRepository workers(staffScope);
    EXPECT_ANY_THROW(
        await(workers.createWorker(worker, u"geheim-12345"_s, *m_store->state().store, std::nullopt, std::nullopt)));
    // Any exception would satisfy the check above, so the list is read back through the owner's
    // scope to show that nothing was created.
    AppwriteWorkerRepository ownerWorkers(scope());
    const auto [count, listed] = await(ownerWorkers.listWorkers(*m_store->state().store));
    for (const Worker &existing : listed)
        EXPECT_NE(existing.email, worker.email) << "no worker was made";
    // Guards the loop above, which would also pass on an empty list.
    EXPECT_GE(count, 1);
}

// The general settings list the pages that write administrators' keys of the store only to administrators, and
// the server refuses those keys to staff whatever their application sends.
TEST_F(SettingsHubTest, StaffSeeNoAdministratorsSettingsPageAndTheServerRefusesTheirKeys)
{
    const QString email = uniqueEmail(u"aushilfe"_s);
    server().createStaff(shop(), email, kStaffPassword, u"Anna Aushilfe"_s, false);
    std::unique_ptr<appwrite::Client> staff = signedInClient(email, kStaffPassword);
    const std::shared_ptr<StoreScope> staffScope = scopeOf(*staff);
    openHub(staffScope, 900);
    ASSERT_FALSE(m_myUser->state().user->admin);
    auto home = std::make_shared<HomeBloc>(JobCodeLookup{});
    const HomePageContext context{m_store, m_myUser, home, staffScope};
    std::unique_ptr<QWidget> general(createHomePage(HomeStatus::general, context, nullptr));
    const QStringList administratorsPages = {u"SMTP-Client"_s, u"Nummernkreise"_s, u"Kioskmodus"_s};
    for (const QString &page : administratorsPages)
        EXPECT_EQ(general->findChild<CustomListTile *>(page), nullptr) << page.toStdString();
    // The counterpart to the loop above: the page did fill its list for staff, so the missing
    // entries are a matter of rights.
    EXPECT_NE(general->findChild<CustomListTile *>(u"Shop-Daten"_s), nullptr);

    AppwriteStoreRepository staffStores(staffScope);
    const Store stored = *m_store->state().store;
    Store kioskOn = stored;
    // The opposite of what is stored: writing the same value again would leave no difference to
    // find afterwards, even if the server had accepted it.
    kioskOn.enableExternalKiosk = !stored.enableExternalKiosk;
    EXPECT_ANY_THROW(await(staffStores.updateKioskMode(kioskOn)));
    EXPECT_ANY_THROW(await(staffStores.updateSMTPData(CustomSMTP{
        .userName = u"fremd@example.com"_s, .password = u"x"_s, .host = u"smtp.example.com"_s, .port = 465})));
    EXPECT_ANY_THROW(await(staffStores.updateNumbers(30000, 80000, 200000, 2000000, true)));
    AppwriteStoreRepository ownerStores(scope());
    const Store after = *await(ownerStores.getCurrentStore());
    EXPECT_EQ(after.enableExternalKiosk, stored.enableExternalKiosk);
    EXPECT_EQ(after.customSMTP, stored.customSMTP);
    EXPECT_EQ(await(ownerStores.getNumbers()), await(staffStores.getNumbers())) << "read alike, written by none";

    // openHub is about to overwrite the members, so the staff member's hub and blocs are ended by
    // hand, in the same order as in TearDown.
    m_hub.reset();
    m_store->close();
    m_myUser->close();
    openHub(scope(), 900);
    ASSERT_TRUE(m_myUser->state().user->admin);
    const HomePageContext ownerContext{m_store, m_myUser, home, scope()};
    std::unique_ptr<QWidget> ownersGeneral(createHomePage(HomeStatus::general, ownerContext, nullptr));
    // Finding the same three names for the owner shows that they are spelled as the page has them;
    // a renamed entry would otherwise let the staff check pass for nothing.
    for (const QString &page : administratorsPages)
        EXPECT_NE(ownersGeneral->findChild<CustomListTile *>(page), nullptr) << page.toStdString();
}

struct ColumnsCase
{
    int width;
    int columns;
};

// Takes WithParamInterface and not TestWithParam, because the latter brings in ::testing::Test a
// second time and the fixture already derives from it.
class HubColumnsTest
    : public SettingsHubTest
    , public ::testing::WithParamInterface<ColumnsCase>
{ };

TEST_P(HubColumnsTest, EachColumnTakes530Pixels)
{
    SettingsScreen *hub = openHub(scope(), GetParam().width);
    EXPECT_TRUE(waitUntil([&] { return hub->columnCount() == GetParam().columns; })) << hub->columnCount();
}

// The count is the width divided by 530, rounded down: 1059 gives 1 and 1060 gives 2, 1589 gives 2
// and 1590 gives 3. Each step is thus checked one pixel below it and right on it.
INSTANTIATE_TEST_SUITE_P(Widths, HubColumnsTest,
                         ::testing::Values(ColumnsCase{700, 1}, ColumnsCase{1059, 1}, ColumnsCase{1060, 2},
                                           ColumnsCase{1589, 2}, ColumnsCase{1590, 3}));

TEST_F(SettingsHubTest, TheGeneralSettingsOpenTheirPagesOverTheStoreOfThatMoment)
{
    auto home = std::make_shared<HomeBloc>(JobCodeLookup{});
    openHub(scope(), 900);
    // Built before the city changes. The page opened later must still show the new city, so it has
    // to read the store when the entry is clicked and not when this context was made.
    const HomePageContext withStore{m_store, m_myUser, home, scope()};
    PageStack stack;
    QWidget *general = createHomePage(HomeStatus::general, withStore, nullptr);
    stack.setRoot(general);
    stack.resize(900, 900);
    stack.show();

    writeStore({{"city", "Potsdam"}});
    ASSERT_TRUE(waitUntil([&] { return m_store->state().store->city == u"Potsdam"_s; }));
    auto *screen = qobject_cast<GeneralSettingsScreen *>(general);
    ASSERT_NE(screen, nullptr);
    auto *entry = general->findChild<CustomListTile *>(u"Shop-Daten"_s);
    ASSERT_NE(entry, nullptr);
    QWidget *tile = entry->tile();
    QTest::mouseClick(tile, Qt::LeftButton);
    // The depth counts the root: 1 is the general settings alone, 2 has a page on top.
    ASSERT_TRUE(waitUntil([&] { return stack.depth() == 2; }));
    auto *page = qobject_cast<ShopDataScreen *>(stack.top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->field(u"Ort"_s)->text(), u"Potsdam"_s);

    // Leaving discards what was typed; the entry opens the store's values again.
    typeInto(page->field(u"Ort"_s), u"Cottbus"_s);
    page->leave();
    ASSERT_TRUE(waitUntil([&] { return stack.depth() == 1; }));
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return stack.depth() == 2; }));
    // Fetches the page from the stack again, since the widget behind `page` was left and may no
    // longer exist.
    EXPECT_EQ(qobject_cast<ShopDataScreen *>(stack.top())->field(u"Ort"_s)->text(), u"Potsdam"_s);

    // Sent straight to the button although the shop data page still lies on top. Back is answered
    // by the home bloc's menu, not by the stack.
    QTest::mouseClick(general->findChild<QWidget *>(u"generalSettingsBack"_s), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return home->state().status == HomeStatus::settings; }));
}

} // namespace
