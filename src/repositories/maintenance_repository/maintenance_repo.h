#pragma once

#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/maintenance_repository/models/maintenance.h"

#include <qcoro/qcorotask.h>

namespace corvalind {

using MaintenanceStream = RecordStream<Maintenance>;

// The recurring services of customers' devices, soonest due first.
class MaintenanceRepository
{
public:
    using Page = RecordPage<Maintenance>;

    virtual ~MaintenanceRepository() = default;

    virtual QCoro::Task<Maintenance> getMaintenanceById(QString id) = 0;
    // Both refuse a maintenance without a start or with an interval below one day with a German message
    // before anything is written. A next or last date left unset is taken from the schedule and the clock.
    virtual QCoro::Task<Maintenance> createMaintenance(Maintenance maintenance) = 0;
    virtual QCoro::Task<Maintenance> updateMaintenance(Maintenance maintenance) = 0;
    virtual QCoro::Task<void> deleteMaintenance(Maintenance maintenance) = 0;

    virtual QCoro::Task<Page> listMaintenances(PageStart start) = 0;
    // Every word must occur in the customer or the device summary.
    virtual QCoro::Task<Page> queryMaintenances(QString text, PageStart start = {}) = 0;
    virtual QCoro::Task<QList<Maintenance>> listAllMaintenances() = 0;
    virtual QCoro::Task<CsvRows> generateCsvRows() = 0;

    // Marks the maintenance as done now: last date now, next date one interval later. The history stays.
    virtual QCoro::Task<void> executedMaintenance(QString id) = 0;

    virtual MaintenanceStream *maintenance() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
