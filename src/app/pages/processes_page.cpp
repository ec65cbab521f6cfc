#include "app/pages/processes_page.h"

#include "app/pages/list_page_environment.h"

namespace corvalind {

ProcessesScreen *createProcessesPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<ProcessBloc>(std::make_shared<AppwriteProcessRepository>(context.scope));
    auto *page = new ProcessesScreen(bloc, {.environment = dataTableEnvironment(context)}, parent);
    bloc->add(process_list::LoadProcess{});
    bloc->add(process_list::ProcessSubscribe{});
    return page;
}

} // namespace corvalind
