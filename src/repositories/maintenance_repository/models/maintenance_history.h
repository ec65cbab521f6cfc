#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

namespace corvalind {

// One past execution of a maintenance, kept as a JSON text in the maintenance document.
struct MaintenanceHistory
{
    QString jobID;
    QDateTime date;
    QString message;

    // Every key is required.
    static MaintenanceHistory fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const MaintenanceHistory &) const = default;
};

} // namespace corvalind
