/*
 * Builds the loaner list page on a fresh bloc and repository. The shop's words and the IMEI switch
 * are copied from the store state at creation, while the worker's name is looked up on each call.
 * The bloc is handed to the screen first and receives its load and subscribe events afterwards.
 */
#include "app/pages/loaners_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/editor_routes.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"

using namespace Qt::StringLiterals;

namespace corvalind {

LoanersScreen *createLoanersPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<LoanerBloc>(std::make_shared<AppwriteLoanerRepository>(context.scope));
    // Without a store bloc or a loaded shop a default `Store` stands in, so the labels below can
    // be built without further checks.
    const Store shop = context.store ? context.store->state().store.value_or(Store{}) : Store{};
    std::weak_ptr<MyUserBloc> myUser = context.myUser;
    LoanersScreenInputs inputs{
        .environment = dataTableEnvironment(context),
        .showIMEI = shop.showIMEI,
        .devices = std::make_shared<AppwriteDeviceRepository>(context.scope),
        .routeToJob = jobRoute(context),
        .editor = {.deviceLabel = shop.getCustomName(u"Gerät"_s),
                   .serialLabel = shop.getCustomName(u"Seriennummer"_s,
                                                     shop.showIMEI ? u"IMEI / Seriennummer"_s : u"Seriennummer"_s),
                   .worker =
                       [myUser] {
                           // `&&` binds tighter than `?:`, so a gone bloc and a missing user both
                           // lead to the empty string.
                           const auto user = myUser.lock();
                           return user && user->state().user ? user->state().user->lastName : QString();
                       },
                   .routeToDevice = deviceRoute(context)}};
    auto *page = new LoanersScreen(bloc, std::move(inputs), parent);
    bloc->add(loaner_list::LoadLoaner{});
    bloc->add(loaner_list::LoanerSubscribe{});
    return page;
}

} // namespace corvalind
