#pragma once

#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/maintenance_repository/models/maintenance.h"
#include "repositories/store_repository/models/store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// The label of a maintenance, in points: the size of the shop's small label printer.
struct MaintenanceLabelRequest
{
    Maintenance maintenance;
    Customer customer;
    Device device;
    double width = 144.0;
    double height = 72.0;
};

// The documents and the mail of the maintenance editor, which the application lays out and sends; the state
// holder stays free of the printing and mail layers.
class MaintenanceServices
{
public:
    virtual ~MaintenanceServices() = default;

    // Sends the reminder to the customer through the shop's own mail server when it has one. False when
    // the customer has no address; a failed send throws.
    virtual QCoro::Task<bool> sendReminder(Maintenance maintenance, Customer customer, Store store) = 0;
    // Lays the label out and saves it; the saved file, or none.
    virtual QCoro::Task<std::optional<QString>> label(MaintenanceLabelRequest request) = 0;
    // Opens a saved file with the system's application for it.
    virtual void open(const QString &path) = 0;
};

} // namespace corvalind
