#pragma once

#include "core/utils/file_output.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/maintenance_repository/models/maintenance_history.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// A recurring service of one customer's device: from `start`, every `repeatTime` days.
struct Maintenance
{
    std::optional<Device> device; // chosen in the editor; never stored, never read from a document
    QString customerSummary; // searched
    QString deviceSummary; // searched
    QString customerID;
    QString deviceID;
    QString imei;
    QDateTime start;
    QDateTime nextMaintenance;
    QDateTime lastMaintenance;
    int repeatTime = 0; // days
    bool notifyCustomer = false;
    QList<MaintenanceHistory> history;
    QString id;

    struct Changes
    {
        std::optional<std::optional<Device>> device{}; // an explicit none clears it
        std::optional<QDateTime> lastMaintenance{}; // none or an invalid time keeps the date
        std::optional<QDateTime> nextMaintenance{};
    };
    Maintenance copyWith(const Changes &changes) const;

    // A next or last date that is not set becomes the schedule's date after or before the clock's now: the
    // first start + k intervals (k at least 1) not before now, and the one before it. An interval below one
    // day cannot be stepped; such dates become the start.
    Maintenance withDerivedDates() const;

    // The start as ISO-8601 text, a blank and the serial number.
    QString toString() const;

    static CsvRows toCsvRows(const QList<Maintenance> &maintenances);

    bool operator==(const Maintenance &) const = default;
};

// The German message for an interval that cannot be stored, or an empty text when it can. Dates advance by
// whole intervals, so an interval below one day would never reach a date in the future.
QString maintenanceIntervalProblem(int repeatTime);
// Throws UserMessage with that message.
void requireValidMaintenanceInterval(int repeatTime);
// What a maintenance must have to be stored: a start and an interval of at least one day. Throws UserMessage.
void requireStorableMaintenance(const Maintenance &maintenance);

} // namespace corvalind
