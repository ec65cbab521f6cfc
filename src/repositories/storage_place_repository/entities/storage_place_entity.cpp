/*
 * Converts a storage place between its backend document and the model; writing adds the store id
 * and a flag derived from the groups, neither of which is read back.
 */
#include "repositories/storage_place_repository/entities/storage_place_entity.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

StoragePlace StoragePlaceEntity::fromJson(const Json &json)
{
    StoragePlace place;
    place.index = doc::requireInt(json, "index");
    place.name = doc::requireString(json, "name");
    place.connectedJob = doc::optionalString(json, "connectedJob");
    place.jobID = doc::optionalString(json, "jobID");
    place.allowedGroups = doc::requireTextList(json, "allowedGroups");
    // The optional holds a value even without a branch, so a reader must test for the empty text
    // too.
    place.branchID = doc::stringOr(json, "branchID", QString());
    doc::readSystemKeys(json, place);
    return place;
}

Json StoragePlaceEntity::toJson(const StoragePlace &place, const QString &storeId)
{
    Json json = Json::object();
    json["index"] = place.index;
    json["name"] = corvalind::toJson(place.name);
    json["connectedJob"] = doc::optionalToJson(place.connectedJob);
    json["jobID"] = doc::optionalToJson(place.jobID);
    json["allowedGroups"] = corvalind::toJson(place.allowedGroups);
    json["storeID"] = corvalind::toJson(storeId);
    json["branchID"] = corvalind::toJson(place.branchID.value_or(QString()));
    // No groups gives true, one or more give false. It is worked out anew on each conversion, so
    // it follows the list.
    json["allGroups"] = place.allowedGroups.isEmpty();
    return json;
}

} // namespace corvalind
