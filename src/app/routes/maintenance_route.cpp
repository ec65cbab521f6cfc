/*
 * Opens the maintenance editor over a caller's page. maintenanceRoute returns a callable that
 * starts openMaintenanceEditor, which assembles the repositories and services, gives them to the
 * state holder, and connects the screen with the customer and job routes. The customer, device and
 * IMEI of the arguments travel in a load event that is added before the page is pushed; the
 * coroutine then waits until the push completes.
 */
#include "app/routes/editor_routes.h"

#include "app/installation.h"
#include "app/mail/job_mail.h"
#include "app/pages/customer_repositories.h"
#include "app/routes/maintenance_services.h"
#include "components/document_opener.h"
#include "features/maintenance/screens/add_maintenance_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/maintenance_repository/appwrite_maintenance_repository.h"
#include "widgets/page_stack.h"

namespace corvalind {

namespace {

QCoro::Task<> openMaintenanceEditor(HomePageContext context, QWidget *caller, MaintenanceRouteArguments arguments)
{
    PageStack *stack = PageStack::of(caller);
    // Unlike the job editor, this one asks for neither a loaded shop nor a user; a missing stack
    // alone ends it, without a notice.
    if (!stack)
        co_return;
    // The label is opened over the editor page.
    auto opener = std::make_shared<DocumentOpener>();
    AddMaintenanceDependencies dependencies{
        .customers = customerRepositoryFor(context),
        .devices = std::make_shared<AppwriteDeviceRepository>(context.scope),
        .jobs = std::make_shared<AppwriteJobRepository>(context.scope),
        .maintenances = std::make_shared<AppwriteMaintenanceRepository>(context.scope),
        .services = std::make_shared<AppMaintenanceServices>(shopMailSettings(context.scope), opener)};
    // An id given wins over a whole maintenance: the page then shows the maintenance as stored now.
    std::optional<Maintenance> maintenance = arguments.maintenanceId ? std::nullopt : arguments.maintenance;
    // With an id and a maintenance both given, the state holder receives no maintenance and the
    // id; with a maintenance alone, it receives that one and no id.
    auto bloc = std::make_shared<AddMaintenanceBloc>(std::move(dependencies), std::move(maintenance),
                                                     arguments.maintenanceId);
    // The screen reads the shop anew at each call, so a shop loaded after the opening is seen too.
    // The weak reference keeps this getter from prolonging the store state's life; once that is
    // gone, the getter answers with no shop.
    std::weak_ptr<StoreBloc> storeBloc = context.store;
    AddMaintenanceScreenInputs inputs{.store = [storeBloc]() -> std::optional<Store> {
                                          const auto holder = storeBloc.lock();
                                          return holder ? holder->state().store : std::nullopt;
                                      },
                                      .routeToCustomer = customerRoute(context),
                                      .routeToJob = jobRoute(context)};
    auto *page = new AddMaintenanceScreen(bloc, std::move(inputs));
    opener->setPage(page);
    bloc->add(add_maintenance::LoadMaintenanceInfo{
        .customer = std::move(arguments.customer), .device = std::move(arguments.device), .imei = arguments.imei});
    co_await stack->push(page);
}

} // namespace

RouteToMaintenance maintenanceRoute(HomePageContext context)
{
    return [context](QWidget *caller, MaintenanceRouteArguments arguments) {
        return openMaintenanceEditor(context, caller, std::move(arguments));
    };
}

} // namespace corvalind
