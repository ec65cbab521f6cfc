#pragma once

#include "repositories/device_repository/models/device.h"
#include "repositories/part_repository/models/part.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// What the documents read of the records whose families are not built yet: a loaner, a maintenance and the
// physical pieces of a part. Named as the records will be, so the callers switch over without changes here.

struct Loaner
{
    QString name;
    QString imei;
};

struct Maintenance
{
    QString id;
    std::optional<Device> device;
    QString imei;
    QDateTime lastMaintenance;
    QDateTime nextMaintenance;
};

struct IndividualPart
{
    QString shortCode; // the 8-character code printed in the piece's QR code
    QString supplier;
    QString deliveryNoteNumber;
    std::optional<QDate> deliveredOn;
};

// One part label: the piece, its part and the devices the part fits.
struct PartLabelWrapper
{
    IndividualPart individualPart;
    Part part;
    QList<Device> devices;
};

} // namespace corvalind
