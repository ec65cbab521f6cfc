/*
 * Reads and writes one past execution as a JSON object with three keys. MaintenanceEntity keeps
 * each object as text in the history list, so both directions must use the same key names.
 */
#include "repositories/maintenance_repository/models/maintenance_history.h"

#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

MaintenanceHistory MaintenanceHistory::fromJson(const Json &json)
{
    MaintenanceHistory entry;
    entry.jobID = doc::requireString(json, "jobID");
    entry.date = doc::requireDate(json, "date");
    entry.message = doc::requireString(json, "message");
    return entry;
}

Json MaintenanceHistory::toJson() const
{
    Json json = Json::object();
    json["jobID"] = corvalind::toJson(jobID);
    json["date"] = corvalind::toJson(toIsoString(date));
    json["message"] = corvalind::toJson(message);
    return json;
}

} // namespace corvalind
