/*
 * Sets up the fault catalogue page from a fresh repository, the fault editor's route and a CSV
 * import into the fault collection. Unlike the customers page it passes no shop with its events;
 * the repository's scope is the only context the list gets.
 */
#include "app/pages/errors_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/csv_import_route.h"
#include "app/routes/editor_routes.h"
#include "corvalind/backend_ids.h"
#include "repositories/error_repository/appwrite_error_repository.h"

namespace corvalind {

ErrorsScreen *createErrorsPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<ErrorBloc>(std::make_shared<AppwriteErrorRepository>(context.scope));
    ErrorsScreenInputs inputs{.environment = dataTableEnvironment(context),
                              .routeToError = errorRoute(context),
                              .csvImport = csvImportRoute(context,
                                                          csvImportRequest("errors", backend_ids::collection::kFaults,
                                                                           "Fehler", "Fehler", Error::csvFields()))};
    auto *page = new ErrorsScreen(bloc, std::move(inputs), parent);
    // Added after the screen is built on the bloc, so the screen is there for the states that
    // follow.
    bloc->add(error_list::LoadError{});
    bloc->add(error_list::ErrorSubscribe{});
    return page;
}

} // namespace corvalind
