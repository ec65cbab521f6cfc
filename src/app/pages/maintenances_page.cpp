/*
 * Builds the maintenance list page: a new bloc over its own repository, inputs taken from the home
 * context, then the screen, then the events that load and subscribe.
 */
#include "app/pages/maintenances_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/editor_routes.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/maintenance_repository/appwrite_maintenance_repository.h"

using namespace Qt::StringLiterals;

namespace corvalind {

MaintenancesScreen *createMaintenancesPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<MaintenanceBloc>(std::make_shared<AppwriteMaintenanceRepository>(context.scope));
    // A copy of the shop as it is now, or a default `Store` when none is loaded; the device label
    // is worked out from it once.
    const Store shop = context.store ? context.store->state().store.value_or(Store{}) : Store{};
    MaintenancesScreenInputs inputs{.environment = dataTableEnvironment(context),
                                    .deviceLabel = shop.getCustomName(u"Gerät"_s),
                                    .routeToMaintenance = maintenanceRoute(context)};
    auto *page = new MaintenancesScreen(bloc, std::move(inputs), parent);
    bloc->add(maintenance_list::LoadMaintenance{});
    bloc->add(maintenance_list::MaintenanceSubscribe{});
    return page;
}

} // namespace corvalind
