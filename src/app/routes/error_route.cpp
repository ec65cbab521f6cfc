#include "app/routes/editor_routes.h"

#include "core/cache.h"

#include "features/errors/screens/add_error_screen.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "widgets/page_stack.h"

namespace corvalind {

namespace {

QCoro::Task<> openErrorEditor(HomePageContext context, QWidget *caller, ErrorRouteArguments arguments)
{
    PageStack *stack = PageStack::of(caller);
    if (!stack)
        co_return;
    // The caller takes "createdError" once the page has closed: it must name a fault created on this page,
    // never one created earlier elsewhere (the fault list's editor leaves its creations there too).
    cache().remove(cache_keys::createdError);
    // A repository of the editor's own: a fault it creates lands in the cache under "createdError".
    auto bloc = std::make_shared<AddErrorBloc>(std::move(arguments.error),
                                               std::make_shared<AppwriteErrorRepository>(context.scope));
    auto *page = new AddErrorScreen(bloc, {.closeOnSave = arguments.closeOnSave});
    co_await stack->push(page);
}

} // namespace

RouteToError errorRoute(HomePageContext context)
{
    return [context](QWidget *caller, ErrorRouteArguments arguments) {
        return openErrorEditor(context, caller, std::move(arguments));
    };
}

} // namespace corvalind
