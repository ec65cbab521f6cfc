#include "app/startup.h"

#include "app/app_view.h"
#include "components/error_screens.h"
#include "core/utils/app_paths.h"
#include "features/authentication/blocs/authentication_bloc.h"
#include "features/authentication/blocs/store_bloc.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"

#include <QDir>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The return-card lookup of the home screen. The job repository it needs is not part of the application
// yet, so a bare code is reported as not searchable (the prefixed codes work without it).
ReturnCardLookup returnCardLookup()
{
    return [](QString) -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("Die Suche nach Rückgabekarten ist noch nicht verfügbar");
        co_return std::nullopt;
    };
}

} // namespace

InstallationSettings prepareInstallation(const QString &configFolder)
{
    InstallationSettings settings = readInstallationSettings(configFolder);
    loadEnvironmentAssets(configFolder);
    setCustomerFrontendUrl(settings.customerFrontendUrl);
    const QString support = AppPaths::applicationSupport();
    QDir().mkpath(support);
    settings.client.sessionFile = QDir(support).filePath(u"session"_s);
    return settings;
}

std::shared_ptr<StoreBloc> createStoreBloc()
{
    return std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(),
                                       std::make_shared<AppwriteStoreRepository>());
}

Router desktopRouter(std::shared_ptr<StoreBloc> store)
{
    // The sign-in state lives with the route, not with its page: nothing closes it when the page goes.
    auto authentication = std::make_shared<AuthenticationBloc>(std::make_shared<AppwriteUserRepository>());
    return Router({
        Route{u"/"_s, {},
              [store, authentication](const RouteMatch &) -> QWidget * {
                  return new Corvalind({authentication, store, &returnCardLookup, {}});
              }},
        Route{u"/404"_s, u"notFound"_s, [](const RouteMatch &) -> QWidget * { return new NotFound; }},
    });
}

std::unique_ptr<AppView> createAppView(std::shared_ptr<StoreBloc> store)
{
    Router router = desktopRouter(store);
    return std::make_unique<AppView>(std::move(store), std::move(router));
}

} // namespace corvalind
