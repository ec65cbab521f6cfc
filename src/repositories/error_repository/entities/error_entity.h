#pragma once

#include "core/utils/json.h"
#include "repositories/error_repository/models/error.h"

namespace corvalind {

struct ErrorEntity
{
    // Missing or unreadable times (as in the faults embedded in a job) read as the current time.
    static Error fromJson(const Json &json);
    // includeId and omitTimesUsed together give the embedded form a job stores per fault.
    static Json toJson(const Error &error, const QString &storeId, bool includeId = false, bool omitTimesUsed = false);
    // The compact text of the embedded form; the job search by fault matches it exactly.
    static QString embeddedText(const Error &error, const QString &storeId);
};

} // namespace corvalind
