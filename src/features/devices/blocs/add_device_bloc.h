#pragma once

#include "bloc/bloc.h"
#include "bloc/form_changes.h"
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

enum class AddDeviceStatus { initial, loading, loaded, saved, deleted, error };

// The price entry of one fault of the catalogue on the device being edited.
struct FaultPrice
{
    Error error;
    ErrorPrice price;

    bool operator==(const FaultPrice &) const = default;
};

// The device editor: the device (none while a new one is made), the whole fault catalogue and the device's
// price entry for every fault of it, in the catalogue's order.
struct AddDeviceState
{
    AddDeviceStatus status = AddDeviceStatus::initial;
    std::optional<Device> device{};
    std::optional<QList<Error>> errors{}; // none until the catalogue has been read
    bool editing = false; // the price cards show input fields
    QList<FaultPrice> errorPrices{};
    std::optional<QString> message{};
    // The screen shows `message` as it stands instead of inside the save-failure sentence.
    bool messageOverride = false;

    // A field not given keeps its value, except `messageOverride`, which is false unless given.
    struct Changes
    {
        std::optional<Device> device{};
        std::optional<QList<Error>> errors{};
        std::optional<bool> editing{};
        std::optional<QList<FaultPrice>> errorPrices{};
        std::optional<QString> message{};
        bool messageOverride = false;
    };
    AddDeviceState copyWith(AddDeviceStatus next, Changes changes) const;
    AddDeviceState copyWith(AddDeviceStatus next) const;

    // The entry of the fault with that id, if the catalogue holds it.
    std::optional<ErrorPrice> priceOf(const QString &faultId) const;

    bool operator==(const AddDeviceState &) const = default;
};

namespace add_device {

struct LoadErrors
{ };
struct EditMode
{ };
struct DeactivateAllOptions
{ };
struct SyncPrices
{ };
struct ChangeErrorPrice
{
    Error error;
    ErrorPrice price;
};
struct AddDevice
{
    Device device;
};
struct EditDevice
{
    Device device;
};
struct DeleteDevice
{
    Device device;
};

// The share of a private (gross) price that becomes the business (net) price when the prices are filled.
inline constexpr double kBusinessShare = 0.84;
// The catalogue is read in pages of this size.
inline constexpr int kCataloguePage = 100;

} // namespace add_device

using DeviceEvent =
    std::variant<add_device::LoadErrors, add_device::EditMode, add_device::DeactivateAllOptions, add_device::SyncPrices,
                 add_device::ChangeErrorPrice, add_device::AddDevice, add_device::EditDevice, add_device::DeleteDevice>;

// "Changed since loaded" compares the device the form would save with the one it made when it last showed
// the stored device (or the empty new one) with the catalogue's prices.
class AddDeviceBloc
    : public Bloc<DeviceEvent, AddDeviceState>
    , public FormChanges<Device>
{
public:
    AddDeviceBloc(std::optional<Device> device, std::shared_ptr<DeviceRepository> devices,
                  std::shared_ptr<ErrorRepository> errors);

    // The page's own searches (copy source, groups) go through the editor's repository.
    const std::shared_ptr<DeviceRepository> &devices() const { return m_devices; }

private:
    QCoro::Task<> onLoadErrors(add_device::LoadErrors event);
    void onEditMode(const add_device::EditMode &event);
    void onDeactivateAll(const add_device::DeactivateAllOptions &event);
    void onSyncPrices(const add_device::SyncPrices &event);
    void onChangePrice(const add_device::ChangeErrorPrice &event);
    QCoro::Task<> onAdd(add_device::AddDevice event);
    QCoro::Task<> onEdit(add_device::EditDevice event);
    QCoro::Task<> onDelete(add_device::DeleteDevice event);

    // The catalogue in index order, every page of it.
    QCoro::Task<QList<Error>> readCatalogue();
    void reportSaveFailure(const QString &logText);

    std::shared_ptr<DeviceRepository> m_devices;
    std::shared_ptr<ErrorRepository> m_errors;
};

// The entries of `faults` in order: the device's own entry for a fault where it has one (the first), else a
// fresh one (enabled, no prices). Entries of faults not in the list are left out.
QList<FaultPrice> priceEntriesFor(const QList<Error> &faults, const std::optional<Device> &device);

} // namespace corvalind
