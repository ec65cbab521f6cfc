/*
 * Builds the staff, branch and support pages and the routes to the user's own profile and the
 * snake game. Small factories turn the session's blocs into closures that read the shop or user,
 * reload the workers or go back to the settings; they hold weak pointers, so a gone bloc gives a
 * default value or no action. The list pages get their first events after the screen exists, and
 * the routes need a widget inside a `PageStack`, without which they end quietly.
 */
#include "app/pages/staff_pages.h"

#include "app/mail/job_mail.h"
#include "app/pages/list_page_environment.h"
#include "components/notifications.h"
#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "features/snake_game/screens/snake_screen.h"
#include "features/workers/screens/add_worker_screen.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/worker_repository/appwrite_worker_repository.h"
#include "widgets/page_stack.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Returns a fresh copy on each call, so a page sees the shop as it is at that moment; a default
// `Store` covers both a gone bloc and a shop not loaded.
std::function<Store()> currentStore(const HomePageContext &context)
{
    std::weak_ptr<StoreBloc> store = context.store;
    return [store] {
        const auto bloc = store.lock();
        return bloc && bloc->state().store ? *bloc->state().store : Store{};
    };
}

std::function<MyUser()> currentUser(const HomePageContext &context)
{
    std::weak_ptr<MyUserBloc> user = context.myUser;
    return [user] {
        const auto bloc = user.lock();
        return bloc && bloc->state().user ? *bloc->state().user : MyUser{};
    };
}

// Serves the staff page and the profile editor alike, so a change made in either can make the
// store bloc load its workers again.
std::function<void()> reloadShopStaff(const HomePageContext &context)
{
    std::weak_ptr<StoreBloc> store = context.store;
    return [store] {
        if (auto bloc = store.lock())
            bloc->add(store::LoadWorkers{});
    };
}

std::function<void()> backToSettings(const HomePageContext &context)
{
    std::weak_ptr<HomeBloc> home = context.home;
    return [home] {
        if (auto bloc = home.lock())
            bloc->add(home::HomeChangeMenu{.status = HomeStatus::settings});
    };
}

// The parameters are values because the coroutine keeps them in its frame across the `co_await`,
// where references could dangle. No match by id gives `nullopt`, which the caller reports as an
// error.
QCoro::Task<std::optional<Worker>> listedWorker(std::shared_ptr<WorkerRepository> workers, Store store, QString userId)
{
    const auto [count, staff] = co_await workers->listWorkers(std::move(store));
    for (const Worker &worker : staff) {
        if (worker.id == userId)
            co_return worker;
    }
    co_return std::nullopt;
}

QCoro::Task<> openOwnProfile(HomePageContext context, QWidget *page)
{
    PageStack *stack = PageStack::of(page);
    // Users without `admin` and widgets outside a page stack leave here, before a repository is
    // made or a request sent.
    const MyUser user = currentUser(context)();
    if (!stack || !user.admin)
        co_return;
    // The page can be destroyed while the requests below are awaited; the `QPointer` then turns
    // null, and it is checked before the page is used again.
    QPointer<QWidget> guard(page);
    auto workers = std::make_shared<AppwriteWorkerRepository>(context.scope);
    auto branches = std::make_shared<AppwriteBranchRepository>(context.scope);
    std::optional<Worker> worker;
    std::optional<Branch> branch;
    try {
        worker = co_await listedWorker(workers, currentStore(context)(), user.id);
        const auto firstPage = co_await branches->listBranchs();
        for (const Branch &candidate : firstPage.second) {
            // The first branch listing the user's id wins. A missing worker list counts as empty,
            // and without a match `branch` stays empty and the editor still opens.
            if (candidate.connectedWorkers.value_or(QStringList()).contains(user.id)) {
                branch = candidate;
                break;
            }
        }
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Laden des eigenen Profils "_s);
        if (guard)
            showErrorNotice(guard, text.value_or(u"Das Profil konnte nicht geladen werden"_s));
        co_return;
    }
    if (!guard)
        co_return;
    if (!worker) {
        // Without the stored record a save would write no blocked statuses over the stored ones.
        showErrorNotice(page, u"Ihr Profil wurde in der Mitarbeiterliste nicht gefunden"_s);
        co_return;
    }
    auto bloc = std::make_shared<AddWorkerBloc>(
        AddWorkerInputs{.branch = branch,
                        .user = user,
                        .branches = branches,
                        .statuses = std::make_shared<AppwriteStatusRepository>(context.scope),
                        .workers = workers,
                        .worker = worker});
    bloc->add(add_worker::LoadStatusForWorker{});
    auto *editor = new AddWorkerScreen(bloc, {.store = currentStore(context), .saved = reloadShopStaff(context)});
    // The stack is looked up again from the page because `stack` was found before the awaits.
    co_await PageStack::of(page)->push(editor);
}

} // namespace

WorkersScreen *createWorkersPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<WorkerBloc>(std::make_shared<AppwriteBranchRepository>(context.scope),
                                             std::make_shared<AppwriteWorkerRepository>(context.scope));
    WorkersScreenInputs inputs{.environment = dataTableEnvironment(context),
                               .user = currentUser(context),
                               .store = currentStore(context),
                               .statuses = std::make_shared<AppwriteStatusRepository>(context.scope),
                               .workersChanged = reloadShopStaff(context)};
    // `inputs` is copied, not moved, because `inputs.store()` is still called for the load event
    // below.
    auto *page = new WorkersScreen(bloc, inputs, parent);
    bloc->add(worker_list::LoadBranchesWorker{});
    bloc->add(worker_list::LoadWorker{inputs.store()});
    return page;
}

BranchsScreen *createBranchesPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<BranchBloc>(std::make_shared<AppwriteBranchRepository>(context.scope));
    const std::function<MyUser()> user = currentUser(context);
    BranchesScreenInputs inputs{.environment = dataTableEnvironment(context),
                                .userBranchId = [user]() -> std::optional<QString> {
                                    // Asked anew on each call, so a user moved from branch b1 to
                                    // b2 yields b2 the next time; without a branch the result is
                                    // `nullopt`.
                                    const MyUser me = user();
                                    return me.branch ? std::optional(me.branch->id) : std::nullopt;
                                }};
    auto *page = new BranchsScreen(bloc, std::move(inputs), parent);
    bloc->add(branch_list::LoadBranch{});
    bloc->add(branch_list::BranchSubscribe{});
    return page;
}

SupportScreen *createSupportPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<SupportBloc>(currentUser(context)().email, supportSender(installationMailSettings()));
    return new SupportScreen(bloc, backToSettings(context), parent);
}

std::function<QCoro::Task<>(QWidget *context)> ownProfileRoute(HomePageContext context)
{
    // The lambda is no coroutine itself: it passes copies to `openOwnProfile`, whose frame owns
    // them, so the route may be dropped while the profile is still loading.
    return [context = std::move(context)](QWidget *page) { return openOwnProfile(context, page); };
}

QCoro::Task<> openSnakeGame(QWidget *context)
{
    PageStack *stack = PageStack::of(context);
    if (!stack)
        co_return;
    // Created only after a stack is found, so the early return leaves no widget without an owner.
    auto *game = new SnakeScreen({});
    co_await stack->push(game);
}

} // namespace corvalind
