/*
 * Holds the rules of a recurring maintenance: which ones may be stored, how unset dates are
 * filled, and how changed copies and CSV rows are made. maintenanceIntervalProblem is the one test
 * of the interval; the two require functions turn its text into a UserMessage, while
 * withDerivedDates uses it to choose between stepping and the plain start. The methods of
 * Maintenance work on copies and leave the object as it was.
 */
#include "repositories/maintenance_repository/models/maintenance.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "core/utils/maintenance_dates.h"
#include "core/utils/number_format.h"
#include "repositories/common/csv_header.h"
#include "repositories/common/user_message.h"

namespace corvalind {

QString maintenanceIntervalProblem(int repeatTime)
{
    if (repeatTime < 1)
        return QStringLiteral("Das Wartungsintervall muss mindestens einen Tag betragen.");
    return {};
}

void requireValidMaintenanceInterval(int repeatTime)
{
    const QString problem = maintenanceIntervalProblem(repeatTime);
    if (!problem.isEmpty())
        throw UserMessage(problem);
}

// The start is checked first, so a maintenance lacking both a start and a usable interval reports
// the start.
void requireStorableMaintenance(const Maintenance &maintenance)
{
    if (!maintenance.start.isValid())
        throw UserMessage(QStringLiteral("Bitte geben Sie das Startdatum der Wartung an."));
    requireValidMaintenanceInterval(maintenance.repeatTime);
}

Maintenance Maintenance::withDerivedDates() const
{
    Maintenance derived = *this;
    // Tested before the date functions are called, so they get an interval of at least 1. With an
    // interval of 0, both unset dates become the start; a date that is already valid is kept in
    // either case.
    const bool steppable = maintenanceIntervalProblem(repeatTime).isEmpty();
    if (!derived.nextMaintenance.isValid())
        derived.nextMaintenance = steppable ? calculateNextMaintenanceDate(Clock::now(), start, repeatTime) : start;
    if (!derived.lastMaintenance.isValid())
        derived.lastMaintenance = steppable ? calculateLastMaintenanceDate(Clock::now(), start, repeatTime) : start;
    return derived;
}

Maintenance Maintenance::copyWith(const Changes &changes) const
{
    Maintenance copy = *this;
    // Looks at the outer optional only: when it is set but holds an empty one, that empty value is
    // assigned and the device is cleared.
    if (changes.device)
        copy.device = *changes.device;
    // An invalid date counts as no change, so copyWith can replace a date but cannot unset it.
    if (changes.lastMaintenance && changes.lastMaintenance->isValid())
        copy.lastMaintenance = *changes.lastMaintenance;
    if (changes.nextMaintenance && changes.nextMaintenance->isValid())
        copy.nextMaintenance = *changes.nextMaintenance;
    return copy;
}

QString Maintenance::toString() const { return toIsoString(start) + u' ' + imei; }

CsvRows Maintenance::toCsvRows(const QList<Maintenance> &maintenances)
{
    CsvRows rows;
    // The cells of the rows below are matched to these eight columns by position alone, so a new
    // column needs its cell at the same place there. An empty list still gives the header.
    rows << csvHeader(QStringLiteral("wartung"),
                      {QStringLiteral("kundenId"), QStringLiteral("geräteId"), QStringLiteral("seriennummer"),
                       QStringLiteral("letzteWartung"), QStringLiteral("nächsteWartung"),
                       QStringLiteral("wartungszyklus"), QStringLiteral("automatische_erinnerung"),
                       QStringLiteral("id")});
    for (const Maintenance &m : maintenances) {
        rows << CsvRow{m.customerID,
                       m.deviceID,
                       m.imei,
                       formatDate(m.lastMaintenance),
                       formatDate(m.nextMaintenance),
                       QString::number(m.repeatTime),
                       csvYesNo(m.notifyCustomer),
                       m.id};
    }
    return rows;
}

} // namespace corvalind
