#pragma once

#include "core/utils/json.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/device_repository/models/manufacturer.h"
#include "repositories/error_repository/models/error.h"
#include "repositories/invoice_repository/models/invoice_position.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/status_repository/models/status.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace corvalind {

// How a position names the device's IMEI or serial number.
struct SerialLabel
{
    bool imei = false; // "IMEI / Seriennummer" instead of "Seriennummer"
    std::optional<QString> custom{}; // the shop's own label wins over both
};
QString serialLabelText(const SerialLabel &label);

// The proposal for an invoice made from jobs, with the devices it had to know.
struct JobPositions
{
    QList<InvoicePosition> positions;
    QMap<QString, Device> devices; // by device id: the ones passed in and every one loaded
};

// A job and its current cost estimate.
using JobKva = std::pair<Job, Kva>;

// What the customer statistics look at.
struct CustomerStatisticsRequest
{
    QString customerId; // the customer, together with its direct child customers
    QDateTime start; // jobs created from here ...
    QDateTime end; // ... up to here
    QList<Status> arrivalStatuses; // setting one of these means the device arrived at the shop
    Error exchangeFault; // the fault that counts as an exchange of the device
    Manufacturer manufacturer; // counted against all others, by its name
};

// Figures that other records take from the jobs; nothing is written.
class JobInvoiceFigures
{
public:
    virtual ~JobInvoiceFigures() = default;

    // One position per fault of each job, priced from its device's fault prices; a job with a hand-set repair
    // price (`jobSum`) gives one position at that price naming its faults instead. Positions of the n-th job
    // are numbered 10 n. Devices not in `devices` are loaded.
    virtual QCoro::Task<JobPositions> generateInvoicePositionsJob(QList<Job> jobs, SerialLabel label,
                                                                  QMap<QString, Device> devices = {}) = 0;
    // Positions from the jobs' cost estimates, numbered 10, 20, 30 … across all of them.
    virtual QCoro::Task<QList<InvoicePosition>> generateInvoicePositionsKvas(QList<JobKva> estimates,
                                                                             SerialLabel label) = 0;
    // Jobs released, arrived, repaired and exchanged and the income of their invoices, for the manufacturer
    // and for all others. The keys and their order are fixed: "released", "arrived", "process",
    // "income_repaired", "income_exchanged", "job_numbers_released", "job_numbers_arrived".
    virtual QCoro::Task<Json> generateCustomerStatistics(CustomerStatisticsRequest request) = 0;
};

} // namespace corvalind
