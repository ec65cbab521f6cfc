/*
 * Converts manufacturers to and from JSON and derives changed copies, leaving the original
 * untouched. A count change passes through copyWith, so the other fields carry over.
 */
#include "repositories/device_repository/models/manufacturer.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

// A none keeps the old value, so an image can be replaced but not removed here.
Manufacturer Manufacturer::copyWith(const Changes &changes) const
{
    Manufacturer copy = *this;
    if (changes.imageUrl)
        copy.imageUrl = changes.imageUrl;
    copy.timesUsed = changes.timesUsed.value_or(timesUsed);
    return copy;
}

// A count of 0 with step -1 gives none, which tells the caller to write nothing.
std::optional<Manufacturer> Manufacturer::withCountChangedBy(qint64 step) const
{
    const qint64 sum = timesUsed + step;
    if (sum < 0)
        return std::nullopt;
    return copyWith({.timesUsed = sum});
}

Manufacturer Manufacturer::fromJson(const Json &json)
{
    return {doc::requireString(json, "manufacturer"), doc::optionalString(json, "imageUrl"),
            doc::intOr(json, "timesUsed", 0), doc::requireString(json, "$id")};
}

// An empty image address is written as null. The id is left out, so an update has to pass it
// separately.
Json Manufacturer::toJson() const
{
    Json json = Json::object();
    json["manufacturer"] = corvalind::toJson(manufacturer);
    json["imageUrl"] = imageUrl && !imageUrl->isEmpty() ? corvalind::toJson(*imageUrl) : Json(nullptr);
    json["timesUsed"] = timesUsed;
    return json;
}

} // namespace corvalind
