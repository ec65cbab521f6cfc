/*
 * Declares the Appwrite implementation of the device repository by joining two bases: a generic
 * record repository that does the document work, and the interface the rest of the program calls.
 * DeviceRecords tells the generic part which collection, order and JSON conversion belong to a
 * device. Simple calls are forwarded inline to the generic base, while those that also touch
 * manufacturers are defined in the source file. Coroutine parameters are taken by value, so they
 * outlive a suspension even when the caller passed a temporary.
 */
#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/device_repository/device_repo.h"

namespace corvalind {

// The traits that fit RecordRepository to devices. The conversions delegate to DeviceEntity, so
// the stored format is defined in one place.
struct DeviceRecords
{
    using Model = Device;
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kDevices;
    static QStringList order() { return {appwrite::Query::orderAsc(QStringLiteral("manufacturer"))}; }
    static Device fromJson(const Json &json) { return DeviceEntity::fromJson(json); }
    // The store id is passed in because a Device does not hold it, yet it is part of the stored
    // document.
    static Json toJson(const Device &device, const QString &storeId) { return DeviceEntity::toJson(device, storeId); }
};

// Manufacturers live in a collection of their own, which the generic base, bound to the device
// collection, does not cover.
inline constexpr const char *kManufacturerCollection = backend_ids::collection::kManufacturers;

// The queries of one request of the device-group scan.
QStringList deviceGroupQueries(const DeviceGroupRequest &request);

class AppwriteDeviceRepository
    : public RecordRepository<DeviceRecords>
    , public DeviceRepository
{
public:
    using Page = DeviceRepository::Page;
    using RecordRepository::RecordRepository;

    QCoro::Task<DeviceCatalogue> listAllDevicesAndManufacturers() override;
    QCoro::Task<Device> getDeviceById(QString id) override { return getRecord(std::move(id)); }
    QCoro::Task<QList<Device>> listDevicesById(QStringList ids) override;
    QCoro::Task<QList<Device>> listAllDevices() override;
    QCoro::Task<QList<Manufacturer>> listAllManufacturers() override;
    QCoro::Task<Page> listDevices(PageStart start) override { return pageOf(std::move(start)); }
    QCoro::Task<Page> queryDevices(QString text, PageStart start = {}) override;
    QCoro::Task<QStringList> listDeviceGroups(std::optional<QString> query = std::nullopt) override;

    QCoro::Task<Device> createDevice(Device device) override;
    QCoro::Task<Device> updateDevice(Device device, std::optional<Device> before) override;
    QCoro::Task<void> deleteDevice(Device device) override;

    QCoro::Task<void> checkAndCreateManufacturer(QString name) override;
    QCoro::Task<void> checkAndDeleteManufacturer(QString name) override;
    QCoro::Task<Manufacturer> checkAndGetManufacturerByName(QString name) override;
    QCoro::Task<void> incrementManufacturerCount(QString name, qint64 step = 1) override;
    QCoro::Task<Manufacturer> updateManufacturer(Manufacturer manufacturer) override;
    QCoro::Task<std::optional<Manufacturer>> getMostUsedManufacturer() override;
    QCoro::Task<std::pair<CsvRows, CsvRows>> generateCsvRows() override;

    DeviceStream *device() override { return openStream(); }
    // The qualified name is needed: an unqualified call would find this override again and recurse
    // without end.
    void cancelSubscription() override { RecordRepository::cancelSubscription(); }

private:
    // The manufacturer documents of that name (at most one is asked for).
    QCoro::Task<appwrite::DocumentList> findManufacturer(QString name);
    // Deletes the manufacturer while no more than `devicesLeft` devices carry its name.
    QCoro::Task<void> deleteManufacturerCarriedBy(QString name, qint64 devicesLeft);
};

} // namespace corvalind
