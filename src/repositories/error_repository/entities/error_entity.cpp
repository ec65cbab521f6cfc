/*
 * Maps faults between the model and their JSON. Reading insists on index, name and id, while the
 * count and the two times have fallbacks; writing gives a record form or the embedded form, chosen
 * by two flags.
 */
#include "repositories/error_repository/entities/error_entity.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {
QDateTime timeOrNow(const Json &json, std::string_view key)
{
    const Json *value = json.contains(key) ? &json.at(key) : nullptr;
    if (value && value->is_string()) {
        if (auto parsed = parseIsoDate(QString::fromStdString(value->get<std::string>())))
            return *parsed;
    }
    // Reached when the key is absent, is not a string or does not parse as a date.
    return Clock::now();
}
} // namespace

Error ErrorEntity::fromJson(const Json &json)
{
    Error error;
    error.index = doc::requireInt(json, "index");
    error.name = doc::requireString(json, "name");
    error.timesUsed = doc::intOr(json, "timesUsed", 0);
    error.id = doc::requireString(json, "$id");
    error.updatedAt = timeOrNow(json, "$updatedAt");
    error.createdAt = timeOrNow(json, "$createdAt");
    return error;
}

Json ErrorEntity::toJson(const Error &error, const QString &storeId, bool includeId, bool omitTimesUsed)
{
    Json json = Json::object();
    json["index"] = error.index;
    json["name"] = corvalind::toJson(error.name);
    json["storeID"] = corvalind::toJson(storeId);
    if (!omitTimesUsed)
        json["timesUsed"] = error.timesUsed;
    if (includeId)
        json["$id"] = corvalind::toJson(error.id);
    return json;
}

QString ErrorEntity::embeddedText(const Error &error, const QString &storeId)
{
    // Leaving out the count keeps this text stable: with it, each increment would change the text,
    // and jobs stored earlier would no longer match.
    return dumpJsonString(toJson(error, storeId, true, true));
}

} // namespace corvalind
