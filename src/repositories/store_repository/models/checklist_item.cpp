/*
 * Copies a checklist criterion and converts it to and from JSON, with all four keys required on
 * reading.
 */
#include "repositories/store_repository/models/checklist_item.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

// An unset name keeps the current one, while an empty text counts as set and replaces it.
ChecklistItem ChecklistItem::copyWith(const Changes &changes) const
{
    ChecklistItem copy = *this;
    copy.name = changes.name.value_or(name);
    return copy;
}

ChecklistItem ChecklistItem::fromJson(const Json &json)
{
    return {doc::requireInt(json, "startValue"), doc::requireInt(json, "endValue"), doc::requireString(json, "name"),
            doc::requireString(json, "notes")};
}

Json ChecklistItem::toJson() const
{
    Json json = Json::object();
    json["startValue"] = startValue;
    json["endValue"] = endValue;
    json["name"] = corvalind::toJson(name);
    json["notes"] = corvalind::toJson(notes);
    return json;
}

} // namespace corvalind
