/*
 * Translates products and tax rates between backend documents and models. Reading a product
 * insists on its number, name, stock count, status and id, and falls back to defaults or none for
 * absent optional fields. Writing settles what follows from the service flag and the stock status,
 * so the document can differ from the Part passed in. A product stores only its tax's id, so the
 * tax rates must be at hand when it is read.
 */
#include "repositories/part_repository/entities/part_entity.h"

#include "repositories/common/document_reader.h"

#include <algorithm>

namespace corvalind {

namespace {

// The status is stored as its position in the enum, so reordering the enumerators would change the
// meaning of stored products. notAvailable must stay the last one, since it is the upper bound
// here.
PartAvailabilityStatus statusAt(qint64 position)
{
    if (position < 0 || position > qint64(PartAvailabilityStatus::notAvailable))
        throw DocumentError("partStatus: " + std::to_string(position) + " ist kein Verfügbarkeitsstatus");
    return PartAvailabilityStatus(position);
}

// Any value whose text form is a number; null and everything else is none.
std::optional<double> lenientNumber(const Json &json, std::string_view key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    bool ok = false;
    // The text " 12.5 " gives 12.5, while "abc" leaves ok false and gives none.
    const double value = doc::textForm(*found).trimmed().toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// An id that is not among the rates gives none, just like a product without a tax. A caller
// therefore can't tell from the Part alone whether a tax is stored.
std::optional<Tax> taxWithId(const std::optional<QString> &id, const QList<Tax> &taxes)
{
    if (!id)
        return std::nullopt;
    const auto found = std::find_if(taxes.cbegin(), taxes.cend(), [&id](const Tax &tax) { return tax.id == *id; });
    return found != taxes.cend() ? std::optional(*found) : std::nullopt;
}

} // namespace

Part PartEntity::fromJson(const Json &json, const QList<Tax> &taxes)
{
    Part part;
    part.devices = doc::textListOr(json, "devices");
    // Trimmed here and again in toJson, so blanks around a number never reach the model or the
    // backend through this class.
    part.partNumber = doc::requireString(json, "partNumber").trimmed();
    part.name = doc::requireString(json, "name");
    part.description = doc::stringOr(json, "description", {});
    part.storage = doc::stringOr(json, "storage", {});
    // Any number: a price typed as a whole number is stored as an integer and must not break the list.
    part.ekPrice = doc::optionalNumber(json, "ekPrice");
    part.price = lenientNumber(json, "price");
    part.quality = doc::stringOr(json, "quality", {});
    part.service = doc::boolOr(json, "service", false);
    part.enableTime = doc::boolOr(json, "enableTime", false);
    part.priceBruttoB2C = doc::numberOr(json, "priceBruttoB2C", 0);
    // The key has to match the one toJson writes, letter for letter; with another spelling on one
    // side the price would be read as 0.
    part.priceNettoB2B = doc::numberOr(json, "priiceNettoB2B", 0);
    part.tax = taxWithId(doc::optionalString(json, "tax"), taxes);
    // Documents without these keys count as serialised, with a warning level of 1.
    part.useSerial = doc::boolOr(json, "useSerial", true);
    part.warnAt = doc::intOr(json, "warnAt", 1);
    part.availableCount = doc::requireInt(json, "availableCount");
    part.partStatus = statusAt(doc::requireInt(json, "partStatus"));
    part.color = doc::optionalString(json, "color");
    part.hidden = doc::boolOr(json, "hidden", false);
    part.id = doc::requireString(json, "$id");
    return part;
}

Json PartEntity::toJson(const Part &part)
{
    using doc::optionalToJson;
    const bool soldOut = part.partStatus == PartAvailabilityStatus::notAvailable;
    Json json = Json::object();
    json["devices"] = corvalind::toJson(part.devices);
    json["partNumber"] = corvalind::toJson(part.partNumber.trimmed());
    json["name"] = corvalind::toJson(part.name);
    json["description"] = corvalind::toJson(part.description);
    json["storage"] = corvalind::toJson(part.storage);
    json["ekPrice"] = optionalToJson(part.ekPrice);
    json["price"] = optionalToJson(part.price);
    json["quality"] = corvalind::toJson(part.quality);
    json["service"] = part.service;
    json["enableTime"] = part.enableTime;
    json["priceBruttoB2C"] = part.priceBruttoB2C;
    json["priiceNettoB2B"] = part.priceNettoB2B;
    // No tax is written as null, which would clear a stored one; productWrite is where it is
    // decided whether the key is sent.
    json["tax"] = part.tax ? corvalind::toJson(part.tax->id) : Json();
    json["useSerial"] = part.useSerial;
    // For a service these three ignore the model: a warning level of 5, a count of 0 and the
    // status notAvailable are written as 0, 1 and 0.
    json["warnAt"] = part.service ? 0 : part.warnAt;
    json["availableCount"] = part.service ? 1 : part.availableCount;
    json["partStatus"] = part.service ? 0 : int(part.partStatus);
    // An empty colour is written as null, so "no colour" has one stored form.
    json["color"] = part.color && !part.color->isEmpty() ? corvalind::toJson(*part.color) : Json();
    json["hidden"] = soldOut && part.hidden;
    return json;
}

Tax TaxEntity::fromJson(const Json &json)
{
    return Tax{.tax = doc::requireNumber(json, "tax"), .id = doc::requireString(json, "$id")};
}

// The store id comes from the caller because the model doesn't hold it, and the rate's own id is
// not part of the body.
Json TaxEntity::toJson(const Tax &tax, const QString &storeId)
{
    return Json{{"tax", tax.tax}, {"storeID", corvalind::toJson(storeId)}};
}

} // namespace corvalind
