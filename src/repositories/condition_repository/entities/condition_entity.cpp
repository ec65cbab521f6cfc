/*
 * Translates a condition between its backend document and the model; index and name are required
 * when reading, and the store id is written but not read back into the model.
 */
#include "repositories/condition_repository/entities/condition_entity.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

Condition ConditionEntity::fromJson(const Json &json)
{
    Condition condition;
    condition.index = doc::requireInt(json, "index");
    condition.name = doc::requireString(json, "name");
    doc::readSystemKeys(json, condition);
    return condition;
}

Json ConditionEntity::toJson(const Condition &condition, const QString &storeId)
{
    Json json = Json::object();
    json["index"] = condition.index;
    json["name"] = corvalind::toJson(condition.name);
    json["storeID"] = corvalind::toJson(storeId);
    return json;
}

} // namespace corvalind
