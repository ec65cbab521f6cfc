/*
 * Translates a branch between its stored JSON document and the Branch struct. The two directions
 * are not mirror images: fromJson() also takes the system keys, which toJson() leaves out, and
 * toJson() adds the store's id, which the struct does not hold.
 */
#include "repositories/branch_repository/entities/branch_entity.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

Branch BranchEntity::fromJson(const Json &json)
{
    Branch branch;
    branch.number = doc::requireInt(json, "number");
    branch.name = doc::requireString(json, "name");
    branch.street = doc::requireString(json, "street");
    branch.plz = doc::requireString(json, "plz");
    branch.city = doc::requireString(json, "city");
    branch.email = doc::requireString(json, "email");
    branch.telephoneNumber = doc::requireString(json, "telephoneNumber");
    // Without the key the list stays unset, which differs from an empty list: toJson() writes null
    // for the first and an empty array for the second.
    if (!doc::isMissing(json, "connectedWorkers"))
        branch.connectedWorkers = doc::requireTextList(json, "connectedWorkers");
    branch.branchLetter = doc::optionalString(json, "branchLetter");
    doc::readSystemKeys(json, branch);
    return branch;
}

Json BranchEntity::toJson(const Branch &branch, const QString &storeId)
{
    Json json = Json::object();
    json["number"] = branch.number;
    json["name"] = corvalind::toJson(branch.name);
    json["street"] = corvalind::toJson(branch.street);
    json["plz"] = corvalind::toJson(branch.plz);
    json["city"] = corvalind::toJson(branch.city);
    json["email"] = corvalind::toJson(branch.email);
    json["telephoneNumber"] = corvalind::toJson(branch.telephoneNumber);
    json["connectedWorkers"] = branch.connectedWorkers ? corvalind::toJson(*branch.connectedWorkers) : Json(nullptr);
    // Both an unset and an empty id become null, so setting the id to "" removes the reference
    // from the stored document.
    json["branchLetter"] = branch.hasLetterPaper() ? corvalind::toJson(*branch.branchLetter) : Json(nullptr);
    json["storeID"] = corvalind::toJson(storeId);
    return json;
}

} // namespace corvalind
