#include "app/routes/editor_routes.h"

#include "app/installation.h"
#include "app/pages/customer_repositories.h"
#include "core/mail_passwords.h"
#include "features/customers/screens/add_customer_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "mail/customer_mails.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "widgets/page_stack.h"

#include <QPointer>

namespace corvalind {

namespace {

mail::MailSettings welcomeMailSettings()
{
    mail::MailSettings settings;
    settings.senderPassword = updateCorvalindPassword();
    settings.customerFrontendUrl = customerFrontendUrl();
    return settings;
}

QCoro::Task<> openCustomerEditor(HomePageContext context, QWidget *caller, CustomerRouteArguments arguments)
{
    PageStack *stack = PageStack::of(caller);
    if (!stack)
        co_return;
    AddCustomerDependencies dependencies{.customers = customerRepositoryFor(context),
                                         .jobs = std::make_shared<AppwriteJobRepository>(context.scope),
                                         .statuses = std::make_shared<AppwriteStatusRepository>(context.scope),
                                         .errors = std::make_shared<AppwriteErrorRepository>(context.scope),
                                         .devices = std::make_shared<AppwriteDeviceRepository>(context.scope),
                                         .figures = std::make_shared<AppwriteJobInvoiceFigures>(context.scope),
                                         .sendWelcomeMail = [](Customer customer, Store store) {
                                             const std::optional<CustomSMTP> smtp = store.customSMTP;
                                             return mail::sendB2BEmail(welcomeMailSettings(), std::move(customer),
                                                                       std::move(store), smtp);
                                         }};
    AddCustomerOptions options{.customer = std::move(arguments.customer)};
    auto bloc = std::make_shared<AddCustomerBloc>(std::move(dependencies), std::move(options));
    std::weak_ptr<StoreBloc> storeBloc = context.store;
    const std::optional<Store> shop = context.store ? context.store->state().store : std::nullopt;
    AddCustomerScreenInputs inputs{.closeOnSave = arguments.closeOnSave,
                                   .accountingConnected = hasAccountingConnection(context),
                                   .reducedColor = shop && shop->reducedColor,
                                   .store = [storeBloc]() -> std::optional<Store> {
                                       const auto holder = storeBloc.lock();
                                       return holder ? holder->state().store : std::nullopt;
                                   },
                                   .routeToJob = jobRoute(context)};
    auto *page = new AddCustomerScreen(bloc, std::move(inputs));
    bloc->add(add_customer::InitializeCustomer{});
    co_await stack->push(page);
}

} // namespace

RouteToCustomer customerRoute(HomePageContext context)
{
    return [context](QWidget *caller, CustomerRouteArguments arguments) {
        return openCustomerEditor(context, caller, std::move(arguments));
    };
}

} // namespace corvalind
