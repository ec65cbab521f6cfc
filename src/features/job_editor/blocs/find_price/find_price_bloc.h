#pragma once

#include "bloc/bloc.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/device_repository/models/error_price.h"
#include "repositories/error_repository/error_repo.h"
#include "repositories/error_repository/models/error.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class FindPriceStatus { selectingDevice, loading, gotPrice };

// The counter's quick look-up: the chosen catalogue device, the chosen fault and the price the shop charges
// for repairing that fault on that device.
struct FindPriceState
{
    FindPriceStatus status = FindPriceStatus::selectingDevice;
    std::optional<Device> device{};
    std::optional<Error> error{};
    std::optional<double> price{};

    // A field not given keeps its value; `device`, `error` and `price` given as an empty optional clear it.
    struct Changes
    {
        std::optional<FindPriceStatus> status{};
        std::optional<std::optional<Device>> device{};
        std::optional<std::optional<Error>> error{};
        std::optional<std::optional<double>> price{};
    };
    FindPriceState copyWith(const Changes &changes) const;

    // The dialog shows the price only while a device and a fault are chosen and the price is looked up.
    bool showsPrice() const { return device && error && status == FindPriceStatus::gotPrice; }

    bool operator==(const FindPriceState &) const = default;
};

// The private customer's price of a fault among a device's price entries: the first entry of that fault,
// when it is enabled and carries a price; 0 in every other case. The business price is never used here.
double repairPriceOf(const std::optional<QList<ErrorPrice>> &errorPrices, const QString &errorId);

namespace find_price {

struct SelectDevice
{
    std::optional<Device> device{};
};

struct SelectError
{
    std::optional<Error> error{};
};

// Sent by the state holder itself once a fault is chosen.
struct SetPrice
{ };

} // namespace find_price

using FindPriceEvent = std::variant<find_price::SelectDevice, find_price::SelectError, find_price::SetPrice>;

// The price finder. Choosing another device drops the fault; choosing a fault looks its price up in the
// device's stored price entries, read anew so that a price changed in the catalogue since the device was
// found is the one shown.
class FindPriceBloc : public Bloc<FindPriceEvent, FindPriceState>
{
public:
    FindPriceBloc(std::shared_ptr<DeviceRepository> devices, std::shared_ptr<ErrorRepository> errors);

    // The dialog's suggestion fields search with these.
    const std::shared_ptr<DeviceRepository> &devices() const { return m_devices; }
    const std::shared_ptr<ErrorRepository> &errors() const { return m_errors; }

private:
    void onSelectDevice(const find_price::SelectDevice &event);
    void onSelectError(const find_price::SelectError &event);
    QCoro::Task<> onSetPrice(find_price::SetPrice);

    // A choice made while a price is being read makes that answer stale, and must not leave the spinner.
    FindPriceStatus statusAfterChoice() const;

    std::shared_ptr<DeviceRepository> m_devices;
    std::shared_ptr<ErrorRepository> m_errors;
};

} // namespace corvalind
