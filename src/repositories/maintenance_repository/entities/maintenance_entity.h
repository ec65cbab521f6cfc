#pragma once

#include "core/utils/json.h"
#include "repositories/maintenance_repository/models/maintenance.h"

namespace corvalind {

struct MaintenanceEntity
{
    // A missing or unreadable next or last date is derived from the start, the interval and the clock's now;
    // a stored interval below one day cannot be stepped, so those dates then read as the start.
    static Maintenance fromJson(const Json &json);
    // The device is never stored; the interval is written as a real.
    static Json toJson(const Maintenance &maintenance, const QString &storeId);
};

} // namespace corvalind
