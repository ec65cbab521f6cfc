/*
 * Builds the device editor with a bloc and repositories of its own and pushes it onto the calling
 * widget's page stack, or does nothing when there is none. The hook keeps a copy of the context
 * and the coroutine receives another, so an open editor does not depend on the hook still
 * existing.
 */
#include "app/routes/editor_routes.h"

#include "features/devices/screens/add_device_screen.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "widgets/page_stack.h"

namespace corvalind {

namespace {

QCoro::Task<> openDeviceEditor(HomePageContext context, QWidget *caller, DeviceRouteArguments arguments)
{
    PageStack *stack = PageStack::of(caller);
    if (!stack)
        co_return;
    auto bloc = std::make_shared<AddDeviceBloc>(std::move(arguments.device),
                                                std::make_shared<AppwriteDeviceRepository>(context.scope),
                                                std::make_shared<AppwriteErrorRepository>(context.scope));
    AddDeviceScreenInputs inputs{.closeOnSave = arguments.closeOnSave};
    auto *page = new AddDeviceScreen(bloc, std::move(inputs));
    // Queued ahead of the push, which does not return control until the page has gone.
    bloc->add(add_device::LoadErrors{});
    co_await stack->push(page);
}

} // namespace

RouteToDevice deviceRoute(HomePageContext context)
{
    return [context](QWidget *caller, DeviceRouteArguments arguments) {
        return openDeviceEditor(context, caller, std::move(arguments));
    };
}

} // namespace corvalind
