/*
 * Reads and writes the value of an extra field. When reading, the category decides which
 * alternative of the variant is filled; when writing, toJson goes by the alternative held and
 * stores the category beside it.
 */
#include "repositories/job_repository/models/extra_field_value.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {

ExtraFieldData readValue(const Json &json, ExtraFieldCategory category)
{
    const auto it = json.find("value");
    const Json value = it == json.end() ? Json(nullptr) : *it;
    switch (category) {
    case ExtraFieldCategory::text:
    case ExtraFieldCategory::multiline:
        // A text field has no "nothing" state: null and a missing key both read as an empty text.
        return value.is_null() ? QString() : doc::textForm(value);
    // Only a string counts as a choice; a number or null gives none.
    case ExtraFieldCategory::select:
        // Older documents hold the text "null" for a select without choice.
        if (value.is_string() && value.get<std::string>() != "null")
            return doc::textForm(value);
        return std::monostate{};
    case ExtraFieldCategory::toggle:
        // Takes a JSON true, the integer 1 and a text such as "True"; anything else is false. The
        // text form matters because toJson writes a toggle as "true" or "false" in quotes, not as
        // a JSON boolean.
        return (value.is_boolean() && value.get<bool>()) || (value.is_number_integer() && value.get<qint64>() == 1) ||
            (!value.is_boolean() && doc::textForm(value).toLower() == u"true");
    }
    return std::monostate{};
}

} // namespace

ExtraFieldValue ExtraFieldValue::fromJson(const Json &json)
{
    ExtraFieldValue field;
    field.extraFieldKey = doc::requireString(json, "extra_field_key");
    // Has to be read before the value, whose reading depends on it.
    field.category = extraFieldCategoryFromIndex(doc::requireInt(json, "category"));
    field.value = readValue(json, field.category);
    field.id = doc::optionalString(json, "$id");
    return field;
}

Json ExtraFieldValue::toJson() const
{
    Json json = Json::object();
    json["extra_field_key"] = corvalind::toJson(extraFieldKey);
    if (const auto *text = std::get_if<QString>(&value))
        json["value"] = corvalind::toJson(*text);
    else if (const auto *flag = std::get_if<bool>(&value))
        json["value"] = *flag ? "true" : "false";
    else
        json["value"] = nullptr;
    json["category"] = int(category);
    if (id)
        json["$id"] = corvalind::toJson(*id);
    return json;
}

} // namespace corvalind
