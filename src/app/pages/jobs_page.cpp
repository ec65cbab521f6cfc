/*
 * Builds the job list over six repositories of one scope and feeds its screen from the shop's
 * state and the signed-in user. A pure mapping turns the two states into the screen's inputs, and
 * a change of either one runs it again in full. The first load is narrowed by the user's branch as
 * known while the page is built; later changes of the user reach the screen's inputs but add no
 * new load here.
 */
#include "app/pages/jobs_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/editor_routes.h"
#include "app/routes/first_run_routes.h"
#include "bloc/bloc_connections.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"

using namespace Qt::StringLiterals;

namespace corvalind {

JobsScreenInputs jobsScreenInputs(const StoreState &store, const MyUserState &user)
{
    JobsScreenInputs inputs;
    inputs.mobileMode = store.mobileMode;
    // Without a loaded shop the display settings keep the defaults of JobsScreenInputs.
    if (store.store) {
        const Store &shop = *store.store;
        inputs.useStoragePlaces = shop.useStoragePlaces;
        inputs.showRepeatTime = shop.showRepeatTime;
        inputs.repeatColor = shop.repeatColor;
        inputs.showIMEI = shop.showIMEI;
        // A shop can rename terms, and only the entry for the serial number matters here. The
        // first match wins: with the pairs (Seriennummer, IMEI) and (Seriennummer, SN) the label
        // becomes IMEI. Without a match, or without any custom names, the default label stays.
        for (const auto &[name, replacement] : shop.customNames.value_or(CustomNames()))
            if (name == u"Seriennummer"_s) {
                inputs.serialLabel = replacement;
                break;
            }
    }
    // The screen gets an empty list when the workers are not loaded, so it cannot tell that apart
    // from a shop without workers.
    inputs.workers = store.worker.value_or(QList<Worker>());
    if (store.statisticDocument)
        inputs.projectedSales = store.statisticDocument->projectedSales;
    if (user.user) {
        inputs.userId = user.user->id;
        // A user without a branch still passes on the id, and the branch id keeps its default.
        if (user.user->branch)
            inputs.userBranchId = user.user->branch->id;
    }
    return inputs;
}

JobsScreen *createJobsPage(const HomePageContext &context, QWidget *parent,
                           std::function<QCoro::Task<>(QWidget *)> findPrice)
{
    const ScopePtr &scope = context.scope;
    // The repositories are new for this page and share only the scope, so the list's bloc does not
    // depend on those of other pages.
    auto bloc = std::make_shared<JobBloc>(
        JobListRepositories{.jobs = std::make_shared<AppwriteJobRepository>(scope),
                            .kvas = std::make_shared<AppwriteKvaRepository>(scope),
                            .customers = std::make_shared<AppwriteCustomerRepository>(scope),
                            .invoiceFigures = std::make_shared<AppwriteJobInvoiceFigures>(scope),
                            .branches = std::make_shared<AppwriteBranchRepository>(scope),
                            .statuses = std::make_shared<AppwriteStatusRepository>(scope)});
    JobsScreenHooks hooks{.routeToJob = jobRoute(context),
                          .routeToInvoice = invoiceRoute(context),
                          .routeToCustomer = customerRoute(context),
                          .findPrice = std::move(findPrice),
                          .openMigration = migrationHook(scope)};
    auto *page = new JobsScreen(bloc, context.home, dataTableEnvironment(context), std::move(hooks), parent);

    // Stays empty when there is no user state, no user is loaded or the user has no branch. Each
    // step is checked before the next one is read.
    std::optional<QString> branchId;
    if (context.myUser && context.myUser->state().user && context.myUser->state().user->branch)
        branchId = context.myUser->state().user->branch->id;
    // Loading starts with the branches and carries the user's branch along, or none; the
    // subscription is added after it.
    bloc->add(jobs::LoadBranchesJob{.branchId = branchId});
    bloc->add(jobs::JobSubscribe{});

    // Redrawn on every change of either state. The callbacks live in the state holders, so each holds the other
    // one weakly.
    std::weak_ptr<MyUserBloc> myUser = context.myUser;
    std::weak_ptr<StoreBloc> store = context.store;
    // Each connection is made only if its state holder is in the context, so the page can be built
    // with one of them or with neither.
    if (context.store)
        connectBuilder(page, context.store, [page, myUser](const StoreState &state) {
            const auto user = myUser.lock();
            // A missing user state is replaced by an empty one, so a change of the shop still
            // redraws the list. The dashboard differs here: it skips the redraw when the other
            // state is gone.
            page->setInputs(jobsScreenInputs(state, user ? user->state() : MyUserState{}));
        });
    if (context.myUser)
        connectBuilder(page, context.myUser, [page, store](const MyUserState &state) {
            const auto shop = store.lock();
            // The same in the other direction: without the shop's state the user's id and branch
            // are still set, while the shop's settings fall back to their defaults.
            page->setInputs(jobsScreenInputs(shop ? shop->state() : StoreState{}, state));
        });
    return page;
}

} // namespace corvalind
