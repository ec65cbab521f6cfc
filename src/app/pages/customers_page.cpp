/*
 * Wires the customer list to its data and to the editors it opens. The bloc gets its customer
 * repository from the shared chooser, so the list goes through the accounting service exactly when
 * the shop is connected. The screen is built on the bloc first, and the events that start loading
 * and following changes are added after it.
 */
#include "app/pages/customers_page.h"

#include "app/pages/customer_repositories.h"
#include "app/pages/list_page_environment.h"
#include "app/routes/csv_import_route.h"
#include "app/routes/editor_routes.h"
#include "corvalind/backend_ids.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/job_repository/appwrite_job_repository.h"

namespace corvalind {

CustomersScreen *createCustomersPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<CustomerBloc>(customerRepositoryFor(context),
                                               std::make_shared<AppwriteJobRepository>(context.scope));
    // Held weakly so that the hook kept by the screen does not keep the shop's state alive; once
    // that is gone the hook gives none.
    std::weak_ptr<StoreBloc> storeBloc = context.store;
    const auto store = [storeBloc]() -> std::optional<Store> {
        const auto shop = storeBloc.lock();
        return shop ? shop->state().store : std::nullopt;
    };
    CustomersScreenInputs inputs{
        .environment = dataTableEnvironment(context),
        .store = store,
        .routeToCustomer = customerRoute(context),
        .routeToJob = jobRoute(context),
        .csvImport = csvImportRoute(context,
                                    csvImportRequest("customers", backend_ids::collection::kCustomersAndSuppliers,
                                                     "Kunde", "Kunden", Customer::csvFields()))};
    auto *page = new CustomersScreen(bloc, std::move(inputs), parent);
    // A snapshot taken while the page is built, so both events carry the same shop; without a
    // loaded shop it is a default Store.
    const Store shop = store().value_or(Store{});
    bloc->add(customer_list::LoadCustomer{.store = shop});
    bloc->add(customer_list::CustomerSubscribe{.store = shop});
    return page;
}

} // namespace corvalind
