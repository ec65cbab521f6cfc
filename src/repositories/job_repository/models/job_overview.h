#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind {

// The short form of a job in paged lists.
struct JobOverview
{
    QString number;
    QString modell;
    QString imei;
    std::optional<QString> branchID;
    QString id;
    QDateTime updatedAt;
    QDateTime createdAt;

    static JobOverview fromJson(const Json &json);

    bool operator==(const JobOverview &) const = default;
};

} // namespace corvalind
