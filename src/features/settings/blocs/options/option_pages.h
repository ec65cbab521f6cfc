#pragma once

#include "features/settings/blocs/page_pattern/store_settings_bloc.h"

namespace corvalind {

// The cost-estimate page's own value: several groups of required positions per estimate.
struct KvaFields
{
    bool advancedKva = false;
    bool operator==(const KvaFields &) const = default;
};
using KvaBloc = StoreSettingsBloc<KvaFields>;

// The invoice text page holds only its text field.
struct NoFields
{
    bool operator==(const NoFields &) const = default;
};
using InvoiceTextBloc = StoreSettingsBloc<NoFields>;

struct MaintenanceFields
{
    bool enableMaintenance = false;
    bool operator==(const MaintenanceFields &) const = default;
};
using MaintenanceSettingsBloc = StoreSettingsBloc<MaintenanceFields>;

struct KioskFields
{
    bool enableExternalKiosk = false;
    bool showPrices = false;
    bool forcePin = false;
    bool operator==(const KioskFields &) const = default;
};
using KioskSettingsBloc = StoreSettingsBloc<KioskFields>;

// Note, fee for a declined estimate and extended estimates; never the invoice text.
std::shared_ptr<KvaBloc> makeKvaBloc(std::shared_ptr<StoreRepository> stores, Store store);
// The note under every invoice, alone.
std::shared_ptr<InvoiceTextBloc> makeInvoiceTextBloc(std::shared_ptr<StoreRepository> stores, Store store);
std::shared_ptr<MaintenanceSettingsBloc> makeMaintenanceSettingsBloc(std::shared_ptr<StoreRepository> stores,
                                                                     Store store);
// The PIN that leaves the kiosk modes, the web kiosk switch, prices in the kiosk, the lock code as a required entry.
std::shared_ptr<KioskSettingsBloc> makeKioskSettingsBloc(std::shared_ptr<StoreRepository> stores, Store store);

// The fee as the page shows it: two decimals with a decimal comma (29.95 as "29,95").
QString feeText(double fee);
// The fee typed with a comma or a point; none when it is no number.
std::optional<double> readFee(const QString &text);

} // namespace corvalind
