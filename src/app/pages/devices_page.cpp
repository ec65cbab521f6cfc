/*
 * Sets up the device catalogue page: a bloc over a fresh device repository, the hooks of the
 * screen, then the events for the first load and for following changes. The CSV import is the one
 * hook with a choice in it, as the catalogue carries two price tables and the screen says which
 * one it means.
 */
#include "app/pages/devices_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/csv_import_route.h"
#include "app/routes/editor_routes.h"
#include "corvalind/backend_ids.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/device_repository/appwrite_device_repository.h"

namespace corvalind {

namespace {

// The device import of the private prices ("Geräte (B2C)") or of the business prices ("Geräte (B2B)").
std::function<QCoro::Task<>(QWidget *, PriceTable)> deviceImport(const HomePageContext &context)
{
    // Both requests name the same collection and differ in the title and the CSV fields, so either
    // import ends up in the one device catalogue.
    const auto consumer = csvImportRoute(
        context,
        csvImportRequest("devices", backend_ids::collection::kDevices, "Gerät", "Geräte (B2C)", Device::csvFields()));
    const auto business = csvImportRoute(context,
                                         csvImportRequest("devices", backend_ids::collection::kDevices, "Gerät",
                                                          "Geräte (B2B)", Device::csvFieldsB2B()));
    // Both routes are built beforehand and copied into the hook, which merely picks one per call:
    // PriceTable::business runs the B2B import, any other value the B2C import.
    return [consumer, business](QWidget *caller, PriceTable prices) {
        return prices == PriceTable::business ? business(caller) : consumer(caller);
    };
}

} // namespace

DevicesScreen *createDevicesPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<DeviceBloc>(std::make_shared<AppwriteDeviceRepository>(context.scope));
    std::weak_ptr<StoreBloc> store = context.store;
    DevicesScreenInputs inputs{.environment = dataTableEnvironment(context),
                               .routeToDevice = deviceRoute(context),
                               .csvImport = deviceImport(context),
                               .logos = LogoCache::installation(),
                               .mobile = [store] {
                                   // Asked anew at each call, so a switch of the mode is seen
                                   // without rebuilding the page; false once the shop's state is
                                   // gone.
                                   const auto shop = store.lock();
                                   return shop && shop->state().mobileMode;
                               }};
    auto *page = new DevicesScreen(bloc, std::move(inputs), parent);
    bloc->add(device_list::LoadDevice{});
    bloc->add(device_list::DeviceSubscribe{});
    return page;
}

} // namespace corvalind
