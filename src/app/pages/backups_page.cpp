/*
 * Builds the backups page and moves the home screen to it and away from it. Both directions go
 * through showHomePage, which adds a menu change to the home bloc. The page's callbacks hold the
 * store and home blocs weakly, so they do not keep them alive.
 */
#include "app/pages/backups_page.h"

#include "features/backups/screens/backup_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"

namespace corvalind {

namespace {

void showHomePage(const std::weak_ptr<HomeBloc> &home, HomeStatus status)
{
    // The lock keeps the bloc alive during add; once it is gone, the request does nothing.
    if (const auto bloc = home.lock())
        bloc->add(home::HomeChangeMenu{.status = status});
}

} // namespace

BackupScreen *createBackupsPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<BackupBloc>(std::make_shared<AppwriteFileHandlingRepository>(context.scope));
    std::weak_ptr<StoreBloc> store = context.store;
    std::weak_ptr<HomeBloc> home = context.home;
    // Looked up at each call, so a changed shop is seen; an ended store bloc gives nullopt.
    BackupScreenInputs inputs{.currentStore = [store]() -> std::optional<Store> {
                                  const auto held = store.lock();
                                  return held ? held->state().store : std::nullopt;
                              },
                              .leave = [home] { showHomePage(home, HomeStatus::settings); }};
    return new BackupScreen(std::move(bloc), std::move(inputs), parent);
}

void openBackupsPage(const HomePageContext &context) { showHomePage(context.home, HomeStatus::backups); }

} // namespace corvalind
