/*
 * Marks an execution cut short by a server stop as failed, overwriting status, response code,
 * error text and update time and keeping all other fields.
 */
#include "server/functions/execution_store.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"

namespace corvalind::server {

Json ExecutionStore::interrupted(Json execution, const QString &reason)
{
    execution["status"] = "failed";
    execution["responseStatusCode"] = 500;
    execution["errors"] = reason.toStdString();
    execution["$updatedAt"] = toBackendTimestamp(Clock::nowUtc()).toStdString();
    return execution;
}

} // namespace corvalind::server
