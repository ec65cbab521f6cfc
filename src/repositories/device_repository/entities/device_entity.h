#pragma once

#include "core/utils/json.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/device_repository/models/manufacturer.h"
#include "repositories/status_repository/models/status.h"

#include <QByteArray>

namespace corvalind {

struct DeviceEntity
{
    static Device fromJson(const Json &json);
    // The group is stored trimmed, blank sub-groups and price entries without content are left out.
    static Json toJson(const Device &device, const QString &storeId);
};

// The whole catalogue as the kiosk loads it in one file.
struct DeviceCatalogue
{
    QList<Device> devices;
    QList<Manufacturer> manufacturers;
    Status kioskStatus; // the status the kiosk gives new jobs
};
// Reads the catalogue file (UTF-8 JSON with "devices", "manufacturers" and "kioskStatus").
DeviceCatalogue readDeviceCatalogue(const QByteArray &file);

} // namespace corvalind
