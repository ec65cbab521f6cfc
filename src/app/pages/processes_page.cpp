/*
 * Builds the process list page on a bloc and repository of its own and equips it with a CSV import
 * route. The load and subscribe events are added once the screen holds the bloc.
 */
#include "app/pages/processes_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/csv_import_route.h"
#include "corvalind/backend_ids.h"

namespace corvalind {

ProcessesScreen *createProcessesPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<ProcessBloc>(std::make_shared<AppwriteProcessRepository>(context.scope));
    // `csvImportRoute` only builds a callable here; the import page is created when the hook is
    // called.
    ProcessesScreenInputs inputs{
        .environment = dataTableEnvironment(context),
        .csvImport = csvImportRoute(context,
                                    csvImportRequest("processes", backend_ids::collection::kProcesses,
                                                     "Auftragsabwicklung", "Auftragsabwicklungen",
                                                     Process::csvFields()))};
    auto *page = new ProcessesScreen(bloc, std::move(inputs), parent);
    bloc->add(process_list::LoadProcess{});
    bloc->add(process_list::ProcessSubscribe{});
    return page;
}

} // namespace corvalind
