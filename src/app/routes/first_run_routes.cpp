/*
 * Supplies the home screen with hooks that open the migration dialog and the first-run wizard.
 * Each hook captures shared pointers and builds its repositories when called. The wizard's hook
 * completes after its page has gone and, if the wizard wrote the store, after the shop's state has
 * caught up or a time limit has passed.
 */
#include "app/routes/first_run_routes.h"

#include "features/migration/dialogs/migration_dialog.h"
#include "features/onboarding/screens/onboarding_page.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/migration_repository/appwrite_migration_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/shop_basics.h"
#include "widgets/page_stack.h"

#include <QElapsedTimer>
#include <QPointer>

#include <qcoro/qcorotimer.h>

namespace corvalind {

namespace {

// Upper bound of the wait: a reload that fails or leaves the flag set delays the hook by about ten
// seconds instead of holding it for good.
constexpr qint64 kFirstRunClearedWaitMs = 10000;

QCoro::Task<> openMigration(QWidget *context, MigrationDialogInputs inputs)
{
    co_await showMigrationDialog(context, std::move(inputs));
}

// The wizard counts as open until the shop's state knows that its first run is over: a store state that came
// before the written flag would open the wizard a second time.
QCoro::Task<> untilFirstRunCleared(std::shared_ptr<StoreBloc> store)
{
    // A state without a store counts as cleared, so the wait ends there too.
    const auto firstTime = [&store] { return store->state().store && store->state().store->firstTime; };
    if (!firstTime())
        co_return;
    store->add(store::GetStore{});
    QElapsedTimer waited;
    waited.start();
    // Checks about every 50 ms, so at most some 200 times. The sleep gives control back to the
    // event loop, which lets the requested reload be handled in between.
    while (firstTime() && !store->isClosed() && waited.elapsed() < kFirstRunClearedWaitMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}

// Pushes the wizard over the window of `context` and completes when it has gone.
QCoro::Task<> openOnboarding(QWidget *context, ScopePtr scope, std::shared_ptr<StoreBloc> store)
{
    PageStack *stack = PageStack::of(context);
    const std::optional<Store> current = store->state().store;
    if (!stack || !current)
        co_return;
    auto bloc = std::make_shared<OnboardingBloc>(std::make_shared<AppwriteFileHandlingRepository>(scope),
                                                 store->storeRepository(), ShopBasicsRepositories::over(scope),
                                                 *current);
    QPointer<PageStack> held(stack);
    auto *page = new OnboardingPage(bloc, {});
    QPointer<OnboardingPage> shown(page);
    // Set after construction because the callback needs the page itself; both pointers are
    // guarded, so a late close is harmless.
    page->setClose([held, shown] {
        if (held && shown)
            held->popPage(shown);
    });
    co_await stack->push(page);
    // The local `bloc` keeps the state readable after the page has gone. If nothing was written,
    // the flag would not clear and the wait would run to its limit.
    if (bloc->state().storeWritten)
        co_await untilFirstRunCleared(store);
}

} // namespace

std::function<QCoro::Task<>(QWidget *)> onboardingHook(ScopePtr scope, std::shared_ptr<StoreBloc> store)
{
    return [scope, store](QWidget *context) { return openOnboarding(context, scope, store); };
}

std::function<QCoro::Task<>(QWidget *)> migrationHook(ScopePtr scope)
{
    return [scope](QWidget *context) {
        return openMigration(context,
                             {std::make_shared<AppwriteMigrationRepository>(scope),
                              std::make_shared<AppwriteStatisticsRepository>(scope)});
    };
}

} // namespace corvalind
