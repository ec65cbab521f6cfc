/*
 * Maps each home status to the function that builds its screen, and hands that mapping to the home
 * screen as a factory. A call passes through the factory's lambda into one chain of comparisons,
 * which returns the first match or a placeholder. A second function answers whether a status has a
 * screen without building one, so its list of cases has to stay in step with the chain.
 */
#include "app/pages/home_page_factory.h"

#include "app/pages/backups_page.h"
#include "app/pages/conditions_page.h"
#include "app/pages/customer_modes_pages.h"
#include "app/pages/customers_page.h"
#include "app/pages/dashboard_page.h"
#include "app/pages/devices_page.h"
#include "app/pages/errors_page.h"
#include "app/pages/inventory_page.h"
#include "app/pages/invoices_page.h"
#include "app/pages/jobs_page.h"
#include "app/pages/loaners_page.h"
#include "app/pages/maintenances_page.h"
#include "app/pages/processes_page.h"
#include "app/pages/settings_page.h"
#include "app/pages/staff_pages.h"
#include "app/pages/status_page.h"
#include "app/pages/storage_places_page.h"
#include "features/backups/screens/backup_screen.h"
#include "features/job_editor/dialogs/find_price/find_price_dialog.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"

namespace corvalind {
namespace {

// "Preis finden" of the job list: the catalogue's price for a device and fault, read with repositories of its own.
std::function<QCoro::Task<>(QWidget *)> findPrice(ScopePtr scope)
{
    // The captured scope belongs to the function object, not to the running coroutine. It is
    // therefore read only before the first suspension; code that needs it after the co_await has
    // to copy it into a local variable first.
    return [scope](QWidget *context) -> QCoro::Task<> {
        // Built anew for each opening, so nothing is carried over from one price search to the
        // next.
        FindPriceInputs inputs{std::make_shared<AppwriteDeviceRepository>(scope),
                               std::make_shared<AppwriteErrorRepository>(scope)};
        co_await showFindPriceDialog(context, std::move(inputs));
    };
}

} // namespace

// The parent is passed on to whichever screen is built, the placeholder included. The statuses
// exclude each other, so the order of the comparisons does not affect the result, and only the
// requested page creates its repositories and starts loading.
QWidget *createHomePage(HomeStatus status, const HomePageContext &context, QWidget *parent)
{
    // Every page gets its screen here once its feature is part of the application.
    if (status == HomeStatus::dashboard)
        return createDashboardPage(context, parent);
    if (status == HomeStatus::invoices)
        return createInvoicesPage(context, parent);
    // The price search is handed in from here, which keeps the jobs page free of the dialog and
    // its repositories.
    if (status == HomeStatus::jobs)
        return createJobsPage(context, parent, findPrice(context.scope));
    if (status == HomeStatus::customers)
        return createCustomersPage(context, parent);
    if (status == HomeStatus::processes)
        return createProcessesPage(context, parent);
    if (status == HomeStatus::errors)
        return createErrorsPage(context, parent);
    if (status == HomeStatus::storagePlaces)
        return createStoragePlacesPage(context, parent);
    if (status == HomeStatus::loaners)
        return createLoanersPage(context, parent);
    if (status == HomeStatus::maintenance)
        return createMaintenancesPage(context, parent);
    if (status == HomeStatus::inventory)
        return createInventoryPage(context, parent);
    if (status == HomeStatus::conditions)
        return createConditionsPage(context, parent);
    if (status == HomeStatus::status)
        return createStatusPage(context, parent);
    if (status == HomeStatus::devices)
        return createDevicesPage(context, parent);
    if (status == HomeStatus::settings)
        return createSettingsPage(context, parent);
    if (status == HomeStatus::general)
        return createGeneralSettingsPage(context, parent);
    if (status == HomeStatus::localSettings)
        return createLocalSettingsPage(context, parent);
    if (status == HomeStatus::workers)
        return createWorkersPage(context, parent);
    if (status == HomeStatus::branches)
        return createBranchesPage(context, parent);
    if (status == HomeStatus::support)
        return createSupportPage(context, parent);
    if (status == HomeStatus::offers)
        return createOffersPage(context, parent);
    if (status == HomeStatus::backups)
        return createBackupsPage(context, parent);
    // Reached by any status without a branch above, so the caller gets a widget in every case and
    // needs no null check for an unbuilt page.
    return new PlaceholderPage(status, parent);
}

// Has to name exactly the statuses that createHomePage compares against. A status added only there
// opens its page but is reported as not built, so the settings hub shows no tile for it; one added
// only here gets a tile that leads to the placeholder.
bool homePageBuilt(HomeStatus status)
{
    switch (status) {
    case HomeStatus::dashboard:
    case HomeStatus::customers:
    case HomeStatus::jobs:
    case HomeStatus::invoices:
    case HomeStatus::inventory:
    case HomeStatus::maintenance:
    case HomeStatus::settings:
    case HomeStatus::general:
    case HomeStatus::devices:
    case HomeStatus::status:
    case HomeStatus::storagePlaces:
    case HomeStatus::processes:
    case HomeStatus::conditions:
    case HomeStatus::errors:
    case HomeStatus::loaners:
    case HomeStatus::branches:
    case HomeStatus::workers:
    case HomeStatus::localSettings:
    case HomeStatus::backups:
    case HomeStatus::offers:
    case HomeStatus::support:
        return true;
    // New statuses count as not built until they are listed above. Because of this default the
    // compiler does not point out a forgotten one.
    default:
        return false;
    }
}

HomePageFactory homePageFactory(HomePageContext context)
{
    // The context is moved into the lambda and kept there by value, as pages are built long after
    // this function has returned. Each call reads the same stored context, whose state holders
    // then supply their current state to the new page.
    return [context = std::move(context)](HomeStatus status, QWidget *parent) {
        return createHomePage(status, context, parent);
    };
}

} // namespace corvalind
