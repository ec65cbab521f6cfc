#pragma once

#include "components/custom_data_table.h"
#include "components/record_list_page.h"
#include "features/devices/blocs/device_bloc.h"
#include "features/devices/dialogs/price_table_dialog.h"
#include "features/devices/screens/logo_cache.h"
#include "features/shell/blocs/route_hooks.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

struct DevicesScreenInputs
{
    DataTableEnvironment environment{};
    RouteToDevice routeToDevice{};
    // Opens the CSV import of the private or the business prices.
    std::function<QCoro::Task<>(QWidget *context, PriceTable prices)> csvImport{};
    // Where the manufacturer logos are kept; absent: no logo button.
    std::shared_ptr<LogoCache> logos{};
    // Whether the window is in the narrow (mobile) layout, which leaves out the logo button.
    std::function<bool()> mobile{};
};

using DeviceListPage = RecordListScreen<DeviceBloc, device_list::LoadDevice, device_list::ExportCsvDevice>;

// The shop's device catalogue: group, brand and model of each device, with search, paging, the editor, the
// manufacturer logos and the price tables as CSV.
class DevicesScreen : public DeviceListPage
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    DevicesScreen(std::shared_ptr<DeviceBloc> bloc, DevicesScreenInputs inputs, QWidget *parent = nullptr);

    QCoro::Task<> openDevice(std::optional<Device> device);
    QCoro::Task<> importPrices();
    // Pushes the manufacturer logo page over the list's repository.
    QCoro::Task<> openLogos();

private:
    // The header's logo button; none in the narrow layout.
    QList<QWidget *> logoButton();

    DevicesScreenInputs m_inputs;
};

} // namespace corvalind
