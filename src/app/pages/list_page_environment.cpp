/*
 * Bundles what a list page's table needs from the session into one value. `mobileMode` is read
 * once while the value is built, whereas the other members are closures that lock a weak pointer
 * on each call and so work on the state of that moment.
 */
#include "app/pages/list_page_environment.h"

#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"

namespace corvalind {

DataTableEnvironment dataTableEnvironment(const HomePageContext &context)
{
    // Weak: the table must not keep the session's state holders alive.
    std::weak_ptr<StoreBloc> store = context.store;
    std::weak_ptr<MyUserBloc> user = context.myUser;
    std::weak_ptr<HomeBloc> home = context.home;
    return {.mobileMode = context.store && context.store->state().mobileMode,
            .isAdmin =
                [user] {
                    // A bloc that is gone and a state without a user both answer false.
                    const auto bloc = user.lock();
                    return bloc && bloc->state().user && bloc->state().user->admin;
                },
            .hasStatisticDocument =
                [store] {
                    const auto bloc = store.lock();
                    return bloc && bloc->state().statisticDocument.has_value();
                },
            .openSettings =
                [home] {
                    if (const auto bloc = home.lock())
                        bloc->add(home::HomeChangeMenu{.status = HomeStatus::settings});
                }};
}

} // namespace corvalind
