#pragma once

#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/error_repository/models/error.h"
#include "repositories/invoice_repository/models/invoice.h"
#include "repositories/invoice_repository/models/invoice_position.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/maintenance_repository/models/maintenance.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvalind {

// The editors one feature opens on behalf of another. A feature's screen takes the hook it needs and
// `src/app` fills it; each completes when the opened page has closed. `context` is the caller's widget:
// the page is pushed onto the page stack it lives in.

// Opening the invoice editor: a stored invoice (whole or by id) or a new one, prepared with the jobs it
// bills, their customer and ready positions. When several of `invoice`, `invoiceId` and `invoicePositions`
// are given, the first present in that order wins.
struct InvoiceRouteArguments
{
    std::optional<Invoice> invoice{};
    std::optional<QString> invoiceId{};
    QList<Job> jobs{};
    std::optional<Customer> customer{};
    std::optional<QList<InvoicePosition>> invoicePositions{};
    // Business invoice; when none: true exactly when `customer` is given and has a business code.
    std::optional<bool> b2b{};
};
using RouteToInvoice = std::function<QCoro::Task<>(QWidget *context, InvoiceRouteArguments arguments)>;

// Opening the job editor: an existing job (whole or by id) or a new one, optionally for a customer or from
// a maintenance, in quick mode when asked.
struct JobRouteArguments
{
    std::optional<Job> job{};
    std::optional<QString> jobId{};
    std::optional<Customer> customer{};
    std::optional<Maintenance> maintenance{};
    bool quickMode = false;
};
using RouteToJob = std::function<QCoro::Task<>(QWidget *context, JobRouteArguments arguments)>;

// Opening the customer editor: a stored customer or a new one. With `closeOnSave` the page closes after a
// successful save; a customer created there is left in the cache under "createdCustomer".
struct CustomerRouteArguments
{
    std::optional<Customer> customer{};
    bool closeOnSave = false;
};
using RouteToCustomer = std::function<QCoro::Task<>(QWidget *context, CustomerRouteArguments arguments)>;

// Opening the device editor: a stored device or a new one. With `closeOnSave` the page closes after a
// successful save; a device created there is left in the cache under "createdDevice".
struct DeviceRouteArguments
{
    std::optional<Device> device{};
    bool closeOnSave = false;
};
using RouteToDevice = std::function<QCoro::Task<>(QWidget *context, DeviceRouteArguments arguments)>;

// Opening the fault editor: a stored fault or a new one. With `closeOnSave` the page closes after a
// successful save; a fault created there is left in the cache under "createdError".
struct ErrorRouteArguments
{
    std::optional<Error> error{};
    bool closeOnSave = false;
};
using RouteToError = std::function<QCoro::Task<>(QWidget *context, ErrorRouteArguments arguments)>;

// Opening the maintenance editor: a stored maintenance (whole or by id, the id wins) or a new one prefilled
// from the customer, the device and its serial number.
struct MaintenanceRouteArguments
{
    std::optional<Customer> customer{};
    std::optional<Device> device{};
    std::optional<QString> imei{};
    std::optional<Maintenance> maintenance{};
    std::optional<QString> maintenanceId{};
};
using RouteToMaintenance = std::function<QCoro::Task<>(QWidget *context, MaintenanceRouteArguments arguments)>;

} // namespace corvalind
