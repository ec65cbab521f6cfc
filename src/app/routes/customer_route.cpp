/*
 * Opens the customer editor and the self-registration page on the page stack of the calling
 * widget. Both take their repositories, mail sender and screen settings from the same two helpers.
 * The hook from customerRoute pushes the editor straight away, while self-registration first
 * awaits the exit PIN step and goes no further unless that yields true. Without a page stack
 * neither opens anything.
 */
#include "app/routes/editor_routes.h"

#include "app/installation.h"
#include "app/mail/job_mail.h"
#include "app/pages/customer_repositories.h"
#include "app/pages/exit_pin_gate.h"
#include "features/customers/screens/add_customer_screen.h"
#include "features/customers/screens/self_add_customer.h"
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

AddCustomerDependencies customerEditorDependencies(const HomePageContext &context)
{
    return {.customers = customerRepositoryFor(context),
            .jobs = std::make_shared<AppwriteJobRepository>(context.scope),
            .statuses = std::make_shared<AppwriteStatusRepository>(context.scope),
            .errors = std::make_shared<AppwriteErrorRepository>(context.scope),
            .devices = std::make_shared<AppwriteDeviceRepository>(context.scope),
            .figures = std::make_shared<AppwriteJobInvoiceFigures>(context.scope),
            .sendWelcomeMail = [scope = context.scope](Customer customer, Store store) {
                // Copied out before the call below moves `store`: arguments are evaluated in no
                // fixed order, so reading the settings there could hit a moved-from record.
                const std::optional<CustomSMTP> smtp = store.customSMTP;
                return mail::sendB2BEmail(shopMailSettings(scope), std::move(customer), std::move(store), smtp);
            }};
}

AddCustomerScreenInputs customerEditorInputs(const HomePageContext &context, bool closeOnSave)
{
    // Held weakly so that the open page does not keep the shop's state alive. The `store` callback
    // asks again at each call, whereas `reducedColor` is fixed from the snapshot taken here.
    std::weak_ptr<StoreBloc> storeBloc = context.store;
    const std::optional<Store> shop = context.store ? context.store->state().store : std::nullopt;
    return {.closeOnSave = closeOnSave,
            .accountingConnected = hasAccountingConnection(context),
            .reducedColor = shop && shop->reducedColor,
            .store = [storeBloc]() -> std::optional<Store> {
                const auto holder = storeBloc.lock();
                return holder ? holder->state().store : std::nullopt;
            },
            .routeToJob = jobRoute(context)};
}

QCoro::Task<> openCustomerEditor(HomePageContext context, QWidget *caller, CustomerRouteArguments arguments)
{
    PageStack *stack = PageStack::of(caller);
    if (!stack)
        co_return;
    AddCustomerOptions options{.customer = std::move(arguments.customer)};
    auto bloc = std::make_shared<AddCustomerBloc>(customerEditorDependencies(context), std::move(options));
    auto *page = new AddCustomerScreen(bloc, customerEditorInputs(context, arguments.closeOnSave));
    // Queued before the push, because the coroutine does not resume until the page has gone.
    bloc->add(add_customer::InitializeCustomer{});
    co_await stack->push(page);
}

} // namespace

QCoro::Task<> openSelfRegistration(QWidget *caller, HomePageContext context)
{
    QPointer<PageStack> stack = PageStack::of(caller);
    // Evaluated left to right: without a stack the PIN step is never reached, and the last check
    // catches a stack destroyed while that step was awaited.
    if (!stack || !co_await exitPinFor(caller, context) || !stack)
        co_return;
    std::weak_ptr<StoreBloc> storeBloc = context.store;
    // Leaving by PIN takes the page off the stack it was pushed on.
    auto shown = std::make_shared<QPointer<QWidget>>();
    // The leave callback has to exist before the page does, so it shares a holder that is filled
    // right after construction. Both pointers clear themselves, so leaving after the page or its
    // stack has gone does nothing.
    QPointer<PageStack> pages = stack;
    auto *page = new SelfAddCustomer(
        {.exitPin =
             [storeBloc] {
                 const auto holder = storeBloc.lock();
                 return holder && holder->state().store ? holder->state().store->addCustomerPin : QString();
             },
         .newRegistration =
             [context](Language language) {
                 // A new bloc for each registration, so one customer's entries are not carried
                 // into the next.
                 return std::make_shared<AddCustomerBloc>(customerEditorDependencies(context),
                                                          AddCustomerOptions{.kiosk = true, .language = language});
             },
         .editor = customerEditorInputs(context, true),
         .leave =
             [pages, shown] {
                 if (pages && *shown)
                     pages->popPage(*shown);
             }});
    *shown = page;
    co_await stack->push(page);
}

RouteToCustomer customerRoute(HomePageContext context)
{
    return [context](QWidget *caller, CustomerRouteArguments arguments) {
        return openCustomerEditor(context, caller, std::move(arguments));
    };
}

} // namespace corvalind
