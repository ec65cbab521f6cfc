#pragma once

#include "core/utils/json.h"

#include <QString>

namespace corvalind {

// Whether a document's job link ("jobID", "connectedJob") names another job than the given one. The ids decide
// when both are known; a link booked before its job had an id, or a caller without the id, compares the numbers.
// A document without any link names no other job.
inline bool linksAnotherJob(const Json &document, const QString &jobId, const QString &jobNumber)
{
    const QString heldId = jsonString(document, "jobID");
    if (!heldId.isEmpty() && !jobId.isEmpty())
        return heldId != jobId;
    const QString heldNumber = jsonString(document, "connectedJob");
    return !heldNumber.isEmpty() && !jobNumber.isEmpty() && heldNumber != jobNumber;
}

} // namespace corvalind
