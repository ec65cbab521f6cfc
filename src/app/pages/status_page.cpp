/*
 * Builds the status list page: one new bloc over its own repository, a screen given the table
 * environment and a CSV import route, then the load and subscribe events.
 */
#include "app/pages/status_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/csv_import_route.h"
#include "corvalind/backend_ids.h"

namespace corvalind {

StatusScreen *createStatusPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<StatusBloc>(std::make_shared<AppwriteStatusRepository>(context.scope));
    // Singular and plural noun are the same word here, so "Status" is passed twice.
    StatusScreenInputs inputs{.environment = dataTableEnvironment(context),
                              .csvImport = csvImportRoute(context,
                                                          csvImportRequest("status", backend_ids::collection::kStatuses,
                                                                           "Status", "Status", Status::csvFields()))};
    auto *page = new StatusScreen(bloc, std::move(inputs), parent);
    bloc->add(status_list::LoadStatus{});
    bloc->add(status_list::StatusSubscribe{});
    return page;
}

} // namespace corvalind
