/*
 * Builds the state holders of four settings pages on the shared StoreSettingsBloc and formats and
 * reads the fee. Each builder pairs the page's starting values, taken from the opened store, with
 * the one repository operation that writes its slice.
 */
#include "features/settings/blocs/options/option_pages.h"
#include "core/utils/number_format.h"

namespace corvalind {

std::shared_ptr<KvaBloc> makeKvaBloc(std::shared_ptr<StoreRepository> stores, Store store)
{
    // Read out before the store is moved into the call below; the other builders with own values
    // keep the same order.
    const KvaFields fields{.advancedKva = store.advancedKva};
    // The last argument ends the text for a failed save: "error saving cost-estimate settings".
    return makeStoreSettingsBloc(std::move(stores), std::move(store), fields, &StoreRepository::updateKvaInfo,
                                 QStringLiteral("cost-estimate settings"));
}

std::shared_ptr<InvoiceTextBloc> makeInvoiceTextBloc(std::shared_ptr<StoreRepository> stores, Store store)
{
    // With no values of its own, the page passes everything it changes through the store built at
    // save time.
    return makeStoreSettingsBloc(std::move(stores), std::move(store), NoFields{}, &StoreRepository::updateInvoiceText,
                                 QStringLiteral("invoice text"));
}

std::shared_ptr<MaintenanceSettingsBloc> makeMaintenanceSettingsBloc(std::shared_ptr<StoreRepository> stores,
                                                                     Store store)
{
    const MaintenanceFields fields{.enableMaintenance = store.enableMaintenance};
    return makeStoreSettingsBloc(std::move(stores), std::move(store), fields, &StoreRepository::updateMaintenances,
                                 QStringLiteral("maintenance settings"));
}

std::shared_ptr<KioskSettingsBloc> makeKioskSettingsBloc(std::shared_ptr<StoreRepository> stores, Store store)
{
    const KioskFields fields{
        .enableExternalKiosk = store.enableExternalKiosk, .showPrices = store.showPrices, .forcePin = store.forcePin};
    return makeStoreSettingsBloc(std::move(stores), std::move(store), fields, &StoreRepository::updateKioskMode,
                                 QStringLiteral("kiosk settings"));
}

// QString::number always writes a point and no thousands separators, so swapping that one
// character is enough: 1234.5 becomes "1234,50".
QString feeText(double fee) { return QString::number(fee, 'f', 2).replace(u'.', u','); }

std::optional<double> readFee(const QString &text) { return readOptionalDecimal(text); }

} // namespace corvalind
