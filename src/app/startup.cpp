#include "app/startup.h"

#include "app/app_view.h"
#include "app/mail/job_mail.h"
#include "appwrite/client.h"
#include "components/error_screens.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "features/authentication/blocs/authentication_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "widgets/scroll_area_accessible.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// What a clerk reads off a job sheet or the job list: digits only.
bool isJobNumber(const QString &code)
{
    constexpr qsizetype kMaxDigits = 18; // still a number the counter can hold
    return !code.isEmpty() && code.size() <= kMaxDigits &&
        std::ranges::all_of(code, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

JobCodeLookup jobCodeLookup(ScopePtr scope)
{
    auto jobs = createJobRepository(std::move(scope));
    return [jobs](QString code) -> QCoro::Task<std::optional<QString>> {
        // A scanned return card names its job first; a card that happens to be all digits keeps working.
        const std::optional<Job> byCard = co_await jobs->getJobByReturnCard(code);
        if (byCard)
            co_return byCard->id;
        if (!isJobNumber(code))
            co_return std::nullopt;
        const std::optional<Job> byNumber = co_await jobs->getJobByNumber(code);
        if (!byNumber)
            co_return std::nullopt;
        co_return byNumber->id;
    };
}

InstallationSettings prepareInstallation(const QString &configFolder)
{
    InstallationSettings settings = readInstallationSettings(configFolder);
    loadEnvironmentAssets(configFolder);
    useInstallationAddresses(settings);
    useInstallationFolders(configFolder);
    settings.client.sessionFile = AppPaths::sessionFile();
    return settings;
}

std::shared_ptr<StoreScope> createStoreScope(const InstallationSettings &settings)
{
    return std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(settings.client));
}

std::shared_ptr<StoreBloc> createStoreBloc(std::shared_ptr<StoreScope> scope)
{
    // The device's settings (the lightness among them) are in the cache before the first screen is drawn.
    loadCache();
    return std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope),
                                       std::make_shared<AppwriteStoreRepository>(scope));
}

std::jthread fillFontDatabaseAside()
{
    if (QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return {};
    // The database's own lock keeps the first text of the window waiting until the families are in.
    return std::jthread([] { QFontDatabase::families(); });
}

HomeScreenHooks homeScreenHooks(const InstallationSettings &settings)
{
    HomeScreenHooks hooks;
    if (!settings.downloadUrl.isEmpty())
        hooks.downloadPage = QUrl(settings.downloadUrl);
    return hooks;
}

Router desktopRouter(std::shared_ptr<StoreScope> scope, std::shared_ptr<StoreBloc> store, HomeScreenHooks hooks)
{
    // The sign-in state lives with the route, not with its page: nothing closes it when the page goes.
    auto authentication = std::make_shared<AuthenticationBloc>(std::make_shared<AppwriteUserRepository>(scope));
    // A session the backend no longer knows brings the signed-in user back to the sign-in.
    std::weak_ptr<AuthenticationBloc> held = authentication;
    scope->setSessionLostHandler([held] {
        if (auto bloc = held.lock())
            bloc->add(authentication::AuthenticationSessionLost{});
    });
    ScopePtr shop = scope;
    return Router({
        Route{u"/"_s,
              {},
              [shop, store, authentication, hooks](const RouteMatch &) -> QWidget * {
                  return new Corvalind({authentication, store, [shop] { return jobCodeLookup(shop); }, hooks, shop});
              }},
        Route{u"/404"_s, u"notFound"_s, [](const RouteMatch &) -> QWidget * { return new NotFound; }},
    });
}

std::unique_ptr<AppView> createAppView(std::shared_ptr<StoreScope> scope, std::shared_ptr<StoreBloc> store,
                                       HomeScreenHooks hooks)
{
    // Before the first widget is asked about: Qt keeps the interface it made first for each widget.
    installScrollAreaAccessible();
    Router router = desktopRouter(std::move(scope), store, std::move(hooks));
    return std::make_unique<AppView>(std::move(store), std::move(router));
}

} // namespace corvalind
