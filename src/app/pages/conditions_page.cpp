/*
 * Builds the conditions page from its bloc, the shared table environment and a CSV import route,
 * then starts loading and the subscription to changes.
 */
#include "app/pages/conditions_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/csv_import_route.h"
#include "corvalind/backend_ids.h"

namespace corvalind {

ConditionsScreen *createConditionsPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<ConditionBloc>(std::make_shared<AppwriteConditionRepository>(context.scope));
    ConditionsScreenInputs inputs{
        .environment = dataTableEnvironment(context),
        .csvImport = csvImportRoute(context,
                                    csvImportRequest("conditions", backend_ids::collection::kConditions, "Zustand",
                                                     "Zustände", Condition::csvFields()))};
    auto *page = new ConditionsScreen(bloc, std::move(inputs), parent);
    // Added after the screen was constructed on the same bloc, with the load ahead of the
    // subscription. The screen received a copy of the pointer, so it is still valid here.
    bloc->add(condition_list::LoadCondition{});
    bloc->add(condition_list::ConditionSubscribe{});
    return page;
}

} // namespace corvalind
