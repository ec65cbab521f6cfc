#pragma once

#include "features/shell/blocs/record_list/record_list_bloc.h"
#include "repositories/device_repository/device_repo.h"

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

using DeviceState = RecordListState<Device>;
using DeviceStatus = RecordListStatus;

namespace device_list {
struct DeviceSubscribe
{ };
// A page: a turn from the page shown, else the offset (absent: the first page), absent query keeps the page's search.
struct LoadDevice
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
};
struct ExportCsvDevice
{ };
} // namespace device_list

using DeviceListEvent =
    std::variant<device_list::DeviceSubscribe, device_list::LoadDevice, device_list::ExportCsvDevice>;

// The shop's device catalogue, ordered by manufacturer and model. Its export is two tables, the private
// prices in the state's csvData and the business prices beside it (businessExport), both of the same run.
class DeviceBloc : public RecordListBloc<DeviceListEvent, Device>
{
public:
    explicit DeviceBloc(std::shared_ptr<DeviceRepository> devices);

    const std::shared_ptr<DeviceRepository> &repository() const { return m_devices; }
    // The business prices of the export that the last csvSuccess state carries.
    const CsvRows &businessExport() const { return m_businessExport; }

private:
    void onSubscribe(const device_list::DeviceSubscribe &event);
    QCoro::Task<> onLoad(device_list::LoadDevice event);
    QCoro::Task<> onExport(device_list::ExportCsvDevice event);

    std::shared_ptr<DeviceRepository> m_devices;
    CsvRows m_businessExport;
};

} // namespace corvalind
