#include "app/pages/errors_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/editor_routes.h"
#include "repositories/error_repository/appwrite_error_repository.h"

namespace corvalind {

ErrorsScreen *createErrorsPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<ErrorBloc>(std::make_shared<AppwriteErrorRepository>(context.scope));
    ErrorsScreenInputs inputs{.environment = dataTableEnvironment(context), .routeToError = errorRoute(context)};
    auto *page = new ErrorsScreen(bloc, std::move(inputs), parent);
    bloc->add(error_list::LoadError{});
    bloc->add(error_list::ErrorSubscribe{});
    return page;
}

} // namespace corvalind
