/*
 * Builds the dashboard and keeps it fed from two state holders, the shop's and the user's. A
 * change of either one calls the same pure mapping with the new state and the current state of the
 * other, so the page gets a complete set of inputs each time and not a partial update.
 */
#include "app/pages/dashboard_page.h"

#include "bloc/bloc_connections.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"

namespace corvalind {

DashboardInputs dashboardInputs(const StoreState &store, const MyUserState &user)
{
    DashboardInputs inputs;
    inputs.mobileMode = store.mobileMode;
    // False both when no shop is loaded and when the loaded shop has the setting off.
    inputs.reducedColor = store.store && store.store->reducedColor;
    inputs.workers = store.worker;
    inputs.statistics = store.statisticDocument;
    // Without a signed-in user the name and the admin flag keep the defaults of DashboardInputs.
    if (user.user) {
        inputs.firstName = user.user->firstName;
        inputs.admin = user.user->admin;
    }
    return inputs;
}

Dashboard *createDashboardPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<DashboardBloc>(std::make_shared<AppwriteErrorRepository>(context.scope),
                                                std::make_shared<AppwriteDeviceRepository>(context.scope));
    // Weak, so the menu callback kept by the page does not prolong the life of the home state; a
    // click after its end does nothing.
    std::weak_ptr<HomeBloc> home = context.home;
    auto *page = new Dashboard(
        bloc,
        [home] {
            if (const auto homeBloc = home.lock())
                homeBloc->add(home::HomeChangeMenu{.status = HomeStatus::settings});
        },
        parent);
    bloc->add(dashboard::LoadStatisticsData{});

    // Redrawn on every change of either state. The callbacks live in the state holders, so each holds the other
    // one weakly.
    std::weak_ptr<MyUserBloc> myUser = context.myUser;
    std::weak_ptr<StoreBloc> store = context.store;
    connectBuilder(page, context.store, [page, myUser](const StoreState &state) {
        // When the other state holder is gone there is no redraw, and the page keeps the inputs it
        // last got.
        if (const auto user = myUser.lock())
            page->setInputs(dashboardInputs(state, user->state()));
    });
    connectBuilder(page, context.myUser, [page, store](const MyUserState &state) {
        if (const auto shop = store.lock())
            page->setInputs(dashboardInputs(shop->state(), state));
    });
    return page;
}

} // namespace corvalind
