/*
 * Converts an extra field between its struct and its stored JSON object, with the kind as its
 * index. Reading goes through the shared document readers and the range check; writing uses the
 * same keys.
 */
#include "repositories/store_repository/models/extra_field.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

ExtraFieldCategory extraFieldCategoryFromIndex(qint64 index)
{
    // The check runs on the full qint64 before the cast, so -1 or 4 throws. A new kind needs the 3
    // raised and a name added in toString.
    if (index < 0 || index > 3)
        throw DocumentError("Unbekannte Art eines Zusatzfelds: " + std::to_string(index));
    return ExtraFieldCategory(index);
}

QString toString(ExtraFieldCategory category)
{
    static const char *const names[] = {"text", "multiline", "select", "toggle"};
    return QStringLiteral("ExtraFieldCategory.") + QString::fromLatin1(names[int(category)]);
}

ExtraField ExtraField::fromJson(const Json &json)
{
    ExtraField field;
    field.domain = doc::requireString(json, "domain");
    field.fieldName = doc::requireString(json, "field_name");
    field.description = doc::optionalString(json, "description");
    field.category = extraFieldCategoryFromIndex(doc::requireInt(json, "category"));
    field.required = doc::boolOr(json, "required", false);
    if (!doc::isMissing(json, "options"))
        field.options = doc::requireTextList(json, "options");
    return field;
}

Json ExtraField::toJson() const
{
    Json json = Json::object();
    json["domain"] = corvalind::toJson(domain);
    json["field_name"] = corvalind::toJson(fieldName);
    // None and an empty description both become null.
    json["description"] = description && !description->isEmpty() ? corvalind::toJson(*description) : Json(nullptr);
    json["category"] = int(category);
    json["required"] = required;
    // Without options the key is left out, so none and an empty list stay distinct when read back.
    if (options)
        json["options"] = corvalind::toJson(*options);
    return json;
}

} // namespace corvalind
