#pragma once

#include "app/corvalind.h"
#include "app/installation.h"
#include "app/routes/router.h"
#include "repositories/common/store_scope.h"

#include <memory>
#include <thread>

namespace corvalind {

class AppView;
class StoreBloc;

// Everything one run of the application is made of, built in the order the start-up needs.
struct StartupOptions
{
    QString configFolder;
};

// Reads the installation (settings file and environment assets); throws InitializationError before
// anything else is set up. Preferences, session, log and cached files then live in the installation's
// folders (useInstallationFolders), so two installations on one machine never share them.
InstallationSettings prepareInstallation(const QString &configFolder);

// The home screen's lookup of a code without prefix (a return card, else a job number), over a job repository
// of its own.
JobCodeLookup jobCodeLookup(ScopePtr scope);

// The backend of the run: one client with the installation's settings, no shop loaded yet.
std::shared_ptr<StoreScope> createStoreScope(const InstallationSettings &settings);

// The root store state of the run, over new store and statistics repositories, in the lightness the device's
// preferences hold. Loading the shop fills the
// scope's ids and signing out clears them.
std::shared_ptr<StoreBloc> createStoreBloc(std::shared_ptr<StoreScope> scope);

// The routes of the desktop application: "/" holds the gate, "/404" ("notFound") the not-found page.
Router desktopRouter(std::shared_ptr<StoreScope> scope, std::shared_ptr<StoreBloc> store, HomeScreenHooks hooks = {});

// The window with the gate at "/", ready to show; its scroll areas answer a screen reader whatever it asks
// (installScrollAreaAccessible).
std::unique_ptr<AppView> createAppView(std::shared_ptr<StoreScope> scope, std::shared_ptr<StoreBloc> store,
                                       HomeScreenHooks hooks = {});

// The first text laid out fills the toolkit's font database, and fontconfig reads its whole configuration and
// every font's description for that (5 ms and more, longer than the sign-in takes to build). On X11 this thread
// does it while the window is built and the session is checked; the first text then only waits for what is
// left of it. Elsewhere the thread does nothing: a platform may make its font database at the first use, and
// two first uses must not meet. The caller keeps the thread until before the application object goes.
std::jthread fillFontDatabaseAside();

// What the home screen opens for the features that are part of the application, from the installation.
HomeScreenHooks homeScreenHooks(const InstallationSettings &settings);

} // namespace corvalind
