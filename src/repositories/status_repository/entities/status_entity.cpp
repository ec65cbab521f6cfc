/*
 * Translates a status between its stored JSON document and the model. Reading demands a name and
 * an index and fills other missing fields with the defaults the model itself uses. Writing puts in
 * the store id, which reading does not take back, and leaves out the id and the timestamps.
 */
#include "repositories/status_repository/entities/status_entity.h"

#include "core/utils/colors.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

Status StatusEntity::fromJson(const Json &json)
{
    Status status;
    status.name = doc::requireString(json, "name");
    status.index = doc::requireInt(json, "index");
    // A missing type counts as 0, the default status; a number outside 0 to 7 throws
    // DocumentError.
    status.type = statusTypeFromNumber(doc::intOr(json, "type", 0));
    status.repeatTime = doc::intOr(json, "repeatTime", 3);
    if (const auto color = doc::optionalString(json, "color")) {
        try {
            status.color = stringToColor(*color);
        } catch (const std::invalid_argument &error) {
            // Rethrown as DocumentError so that a malformed colour reaches the caller as the same
            // kind of error as an unknown type.
            throw DocumentError(error.what());
        }
    }
    status.external = doc::boolOr(json, "external", true);
    status.internal = doc::boolOr(json, "internal", true);
    status.emailText = doc::stringOr(json, "emailText", QString());
    status.notification = doc::boolOr(json, "notification", false);
    status.clearStorage = doc::boolOr(json, "clear_storage", false);
    doc::readSystemKeys(json, status);
    return status;
}

Json StatusEntity::toJson(const Status &status, const QString &storeId)
{
    Json json = Json::object();
    json["name"] = corvalind::toJson(status.name);
    json["index"] = status.index;
    json["type"] = int(status.type);
    json["repeatTime"] = status.repeatTime;
    // A status without a colour is written as an explicit null.
    json["color"] = status.color ? corvalind::toJson(QString::number(status.color->rgba(), 16)) : Json(nullptr);
    json["external"] = status.external;
    json["internal"] = status.internal;
    json["emailText"] = corvalind::toJson(status.emailText);
    json["notification"] = status.notification;
    json["storeID"] = corvalind::toJson(storeId);
    json["clear_storage"] = status.clearStorage;
    return json;
}

} // namespace corvalind
