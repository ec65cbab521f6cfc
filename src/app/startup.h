#pragma once

#include "app/corvalind.h"
#include "app/installation.h"
#include "app/routes/router.h"

#include <memory>

namespace corvalind {

class AppView;
class StoreBloc;

// Everything one run of the application is made of, built in the order the start-up needs.
struct StartupOptions
{
    QString configFolder;
};

// Reads the installation (settings file and environment assets); throws InitializationError before
// anything else is set up. The session credential is kept in the application-support folder.
InstallationSettings prepareInstallation(const QString &configFolder);

// The root store state of the run, over new store and statistics repositories.
std::shared_ptr<StoreBloc> createStoreBloc();

// The routes of the desktop application: "/" holds the gate, "/404" ("notFound") the not-found page.
Router desktopRouter(std::shared_ptr<StoreBloc> store);

// The window with the gate at "/", ready to show.
std::unique_ptr<AppView> createAppView(std::shared_ptr<StoreBloc> store);

} // namespace corvalind
