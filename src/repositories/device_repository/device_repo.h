#pragma once

#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/device_repository/entities/device_entity.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/device_repository/models/manufacturer.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace corvalind {

using DeviceStream = RecordStream<Device>;

// The device catalogue with its manufacturers.
class DeviceRepository
{
public:
    using Page = RecordPage<Device>;

    virtual ~DeviceRepository() = default;

    // The whole catalogue and the status of kiosk jobs, in one load through the back-office function.
    virtual QCoro::Task<DeviceCatalogue> listAllDevicesAndManufacturers() = 0;
    virtual QCoro::Task<Device> getDeviceById(QString id) = 0;
    // In the order of the ids; a device that cannot be read is logged and left out.
    virtual QCoro::Task<QList<Device>> listDevicesById(QStringList ids) = 0;
    virtual QCoro::Task<QList<Device>> listAllDevices() = 0;
    virtual QCoro::Task<QList<Manufacturer>> listAllManufacturers() = 0;
    virtual QCoro::Task<Page> listDevices(PageStart start) = 0;
    virtual QCoro::Task<Page> queryDevices(QString text, PageStart start = {}) = 0;
    // The distinct device groups: first the group of the device first by model, then the rest by name.
    virtual QCoro::Task<QStringList> listDeviceGroups(std::optional<QString> query = std::nullopt) = 0;

    // The device's manufacturer is created when it is new; the stored device is left in the cache.
    virtual QCoro::Task<Device> createDevice(Device device) = 0;
    // A changed manufacturer leaves the old one when this was its last device.
    virtual QCoro::Task<Device> updateDevice(Device device, std::optional<Device> before) = 0;
    virtual QCoro::Task<void> deleteDevice(Device device) = 0;

    virtual QCoro::Task<void> checkAndCreateManufacturer(QString name) = 0;
    virtual QCoro::Task<void> checkAndDeleteManufacturer(QString name) = 0;
    virtual QCoro::Task<Manufacturer> checkAndGetManufacturerByName(QString name) = 0;
    // A count that would fall below 0 is not written.
    virtual QCoro::Task<void> incrementManufacturerCount(QString name, qint64 step = 1) = 0;
    virtual QCoro::Task<Manufacturer> updateManufacturer(Manufacturer manufacturer) = 0;
    virtual QCoro::Task<std::optional<Manufacturer>> getMostUsedManufacturer() = 0;
    // The price export: first the private prices, then the business prices.
    virtual QCoro::Task<std::pair<CsvRows, CsvRows>> generateCsvRows() = 0;

    virtual DeviceStream *device() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
