/*
 * Converts a fault price to and from JSON and decides whether it is worth storing. Reading accepts
 * two forms of the fault reference, while writing produces only the plain id.
 */
#include "repositories/device_repository/models/error_price.h"

#include "repositories/common/document_reader.h"
#include "repositories/error_repository/entities/error_entity.h"

namespace corvalind {

namespace {
// Text that is not a JSON object counts as the id itself. This covers an id of digits such as
// "123", which parses as a JSON number.
QString faultIdOf(const QString &stored)
{
    const auto fault = tryParseJson(stored.toUtf8());
    if (!fault || !fault->is_object())
        return stored;
    try {
        return ErrorEntity::fromJson(*fault).id;
    } catch (const DocumentError &) {
        return stored;
    }
}

// A price of 0 counts as no price, so an enabled entry with 0 and none is not stored.
bool priced(const std::optional<double> &price) { return price && *price != 0.0; }
} // namespace

ErrorPrice ErrorPrice::fromJson(const Json &json)
{
    return {faultIdOf(doc::requireString(json, "error")), doc::optionalNumber(json, "repairPrice"),
            doc::optionalNumber(json, "repairPriceB2B"), doc::requireBool(json, "enabled")};
}

Json ErrorPrice::toJson() const
{
    Json json = Json::object();
    json["error"] = corvalind::toJson(error);
    json["repairPrice"] = doc::optionalToJson(repairPrice);
    json["repairPriceB2B"] = doc::optionalToJson(repairPriceB2B);
    json["enabled"] = enabled;
    return json;
}

bool ErrorPrice::isStored() const { return !enabled || priced(repairPrice) || priced(repairPriceB2B); }

} // namespace corvalind
