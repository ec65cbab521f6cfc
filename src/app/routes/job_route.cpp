/*
 * Opens the job editor over a caller's page and stays with it until it closes. jobRoute wraps the
 * home page's context in a callable; a call runs openJobEditor, which copies the shop and the user
 * out of the shell's state, builds repositories, services, state holder and screen, starts the
 * loading and then waits on the page stack. One DocumentOpener serves both the documents and the
 * screen, and it gets its page before the push. Once the page is gone, the state holder is closed.
 */
#include "app/installation.h"
#include "app/mail/job_mail.h"
#include "app/pages/customer_repositories.h"
#include "app/routes/editor_routes.h"
#include "app/routes/inventory_routes.h"
#include "app/routes/job_documents.h"
#include "app/routes/outside_estimates.h"
#include "components/document_opener.h"
#include "components/notifications.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_repositories.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "widgets/page_stack.h"

namespace corvalind {

using namespace Qt::StringLiterals;

namespace {

// Takes the editor's standard bundle for the scope and replaces two of its members; the others
// stay as they were delivered.
AddJobRepositories editorRepositories(const HomePageContext &context)
{
    AddJobRepositories repositories = appwriteJobEditorRepositories(context.scope);
    repositories.jobs = createJobRepository(context.scope);
    // Bound to the shop's accounting connection when it has one.
    repositories.customers = customerRepositoryFor(context);
    return repositories;
}

// Pushes the editor over the caller's page and completes when it is gone; the state holder lives exactly as
// long as the page.
QCoro::Task<> openJobEditor(HomePageContext context, QWidget *caller, JobRouteArguments arguments)
{
    PageStack *stack = PageStack::of(caller);
    // Shop and user are copied, so the editor works with the values of the moment it was opened,
    // and a later change in the shell does not reach these copies. The caller is used only up to
    // the first co_await, so it need not outlive the editor.
    const std::optional<Store> store = context.store->state().store;
    const std::optional<MyUser> user = context.myUser->state().user;
    // The editor saves in the shop's and the user's name: without them the clerk learns why nothing opens.
    if (stack && !store) {
        showErrorNotice(caller,
                        u"Der Auftrag kann nicht geöffnet werden: Die Daten des Shops sind noch nicht "
                        u"geladen."_s);
    } else if (stack && !user) {
        showErrorNotice(caller,
                        u"Der Auftrag kann nicht geöffnet werden: Ihr Profil konnte nicht geladen werden. "
                        u"Laden Sie es auf der Startseite mit „Erneut laden“."_s);
    }
    // Without a page stack this ends without a notice. Past this line both optionals hold a value,
    // which the dereferences below rely on.
    if (!stack || !store || !user)
        co_return;
    // The optional goes to the screen as it is, so a worker list not loaded yet stays distinct
    // from an empty one; the load event further down gets an empty list instead.
    const std::optional<QList<Worker>> workers = context.store->state().worker;
    // Every document the editor and its dialogs print is opened over the editor page.
    auto opener = std::make_shared<DocumentOpener>();
    AddJobServices services{.notifier = createJobNotifier(context.scope),
                            .documents = std::make_shared<AppJobDocuments>(opener),
                            .outsideEstimates = createOutsideEstimates(context.scope)};
    auto bloc = std::make_shared<AddJobBloc>(AddJobBloc::Opening{.myUser = *user,
                                                                 .customer = arguments.customer,
                                                                 .job = arguments.job,
                                                                 .jobId = arguments.jobId,
                                                                 .store = *store,
                                                                 .quickMode = arguments.quickMode},
                                             editorRepositories(context), services);
    // Either a whole job or just its id makes this an edit; with neither, isEdit is false and the
    // editor starts a new job.
    AddJobScreenInputs inputs{.store = *store,
                              .user = *user,
                              .workers = workers,
                              .mobile = context.store->state().mobileMode,
                              .isEdit = arguments.job.has_value() || arguments.jobId.has_value(),
                              .routeToInvoice = invoiceRoute(context),
                              .routeToCustomer = customerRoute(context),
                              .routeToDevice = deviceRoute(context),
                              .routeToError = errorRoute(context),
                              .routeToMaintenance = maintenanceRoute(context),
                              .openDeliveryNote = pieceDeliveryRoute(context),
                              .webAppAddress = webAppUrl(),
                              .launcher = opener->launcher()};
    auto *page = new AddJobScreen(bloc, inputs);
    // The documents and the launcher were built on this opener before the page existed, so the
    // page can be supplied only now.
    opener->setPage(page);
    // The stack is the connection's context object: Qt drops the connection when either the page
    // or the stack is destroyed, so the captured raw pointers are not used afterwards.
    QObject::connect(page, &AddJobScreen::closeRequested, stack, [stack, page] { stack->popPage(page); });
    add_job::LoadData load{.workers = workers.value_or(QList<Worker>()), .maintenance = arguments.maintenance};
    // Queued before the push, because the co_await below does not return until the page is gone.
    bloc->add(load);
    co_await stack->push(page);
    co_await AddJobBloc::closeEditor(bloc);
}

} // namespace

RouteToJob jobRoute(HomePageContext context)
{
    // Each call copies the context into the coroutine's own frame, so an open editor does not
    // depend on this callable. Building a route opens nothing, which lets the job and maintenance
    // editors hold routes to each other without endless recursion.
    return [context = std::move(context)](QWidget *caller, JobRouteArguments arguments) {
        return openJobEditor(context, caller, std::move(arguments));
    };
}

} // namespace corvalind
