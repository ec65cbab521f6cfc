/*
 * Drives the dashboard page and the table environment with blocs that sit on the Appwrite
 * repositories. The fixture signs the shop owner in, then loads the store and the profile, and a
 * test body starts once both are in the bloc states. From there events go into the store bloc and
 * its new state has to reach the widgets, while a click or an openSettings call has to come back
 * as a status of the home bloc. State arrives asynchronously, so the tests wait for a condition
 * instead of reading right after an event.
 */
#include "shell_fixture.h"

#include "app/app_view.h"
#include "app/pages/dashboard_page.h"
#include "app/pages/list_page_environment.h"
#include "appwrite/account.h"
#include "components/statistics_card.h"
#include "features/dashboard/screens/dashboard.h"
#include "features/dashboard/screens/monthly_graph.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"

#include <QLabel>
#include <QToolButton>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// The dashboard page as the home pages build it, for a signed-in shop owner.
class DashboardPageTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const TestShop shop = createShop();
        // GetStore names no shop, so the owner's session has to exist before that event is added.
        await(appwrite::Account(client()).createEmailPasswordSession(shop.ownerEmail, shop.ownerPassword));
        store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope()),
                                            std::make_shared<AppwriteStoreRepository>(scope()));
        store->add(store::GetStore{});
        // As on the home screen, the profile is read once the shop is loaded: its branch lives in the shop.
        ASSERT_TRUE(waitUntil([&] { return store->state().store.has_value(); }));
        myUser = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(scope()));
        myUser->add(my_user::GetMyUser{});
        home = std::make_shared<HomeBloc>(
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        // The store is already there by now; this wait is for the profile, which the tests
        // dereference without a check of their own.
        ASSERT_TRUE(waitUntil([&] { return store->state().store && myUser->state().user; }));
    }

    std::shared_ptr<StoreBloc> store;
    std::shared_ptr<MyUserBloc> myUser;
    std::shared_ptr<HomeBloc> home;
};

TEST_F(DashboardPageTest, GreetsTheSignedInUserAndFollowsTheNarrowSwitch)
{
    std::unique_ptr<Dashboard> page(createDashboardPage({store, myUser, home, scope()}, nullptr));
    const MyUser &user = *myUser->state().user;
    // The blank in front of the name makes the match begin at a word, as in a greeting followed by
    // the name.
    EXPECT_TRUE(page->greetingLabel()->text().contains(u' ' + user.firstName))
        << page->greetingLabel()->text().toStdString();
    EXPECT_TRUE(page->menuButton()->isHidden());
    EXPECT_TRUE(page->statisticCards().isEmpty()) << "no statistics before they are loaded";

    // The shop's statistics of the year arrive through the store state: cards and charts appear.
    AppwriteStatisticsRepository statistics(scope());
    // The postcode is saved before the load is requested, so the loaded document holds it and the
    // third tile, index 2, can show 80331.
    await(statistics.setStatisticsValue(StatisticsCategory::mostCommonPlz, Json("80331")));
    store->add(store::LoadStoreStatistics{});
    ASSERT_TRUE(waitUntil([&] { return page->statisticCards().size() == 3; }));
    EXPECT_EQ(page->statisticCards()[2]->titleText(), u"80331"_s);
    EXPECT_EQ(page->graphs().size(), 2);

    store->add(store::SetMobileMode{.mobile = true});
    ASSERT_TRUE(waitUntil([&] { return !page->menuButton()->isHidden(); }));
    static_cast<QToolButton *>(page->menuButton())->click();
    EXPECT_TRUE(waitUntil([&] { return home->state().status == HomeStatus::settings; }));
}

TEST_F(DashboardPageTest, ListTablesReadTheSessionThroughTheirEnvironment)
{
    // One environment object is kept through the test, so hasStatisticDocument going from false to
    // true shows that it asks the store bloc at the time of the call.
    const DataTableEnvironment environment = dataTableEnvironment({store, myUser, home, scope()});
    EXPECT_FALSE(environment.mobileMode);
    EXPECT_TRUE(environment.isAdmin()) << "the shop owner administers the shop";
    EXPECT_FALSE(environment.hasStatisticDocument());
    store->add(store::LoadStoreStatistics{});
    EXPECT_TRUE(waitUntil([&] { return environment.hasStatisticDocument(); }));
    environment.openSettings();
    EXPECT_TRUE(waitUntil([&] { return home->state().status == HomeStatus::settings; }));

    // The mobile switch is read when the table is made.
    store->add(store::SetMobileMode{.mobile = true});
    ASSERT_TRUE(waitUntil([&] { return store->state().mobileMode; }));
    EXPECT_FALSE(environment.mobileMode);
    EXPECT_TRUE(dataTableEnvironment({store, myUser, home, scope()}).mobileMode);
}

} // namespace
