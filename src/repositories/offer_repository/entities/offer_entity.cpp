/*
 * Converts offers to and from their stored documents. Every key that is read is required: a
 * missing one fails the whole offer instead of getting a default. Colours are stored as text and
 * pass through requireColor on reading, and the store's id is only written, not read back.
 */
#include "repositories/offer_repository/entities/offer_entity.h"

#include "core/utils/colors.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {
QColor requireColor(const Json &json, std::string_view key)
{
    // stringToColor reports bad text as std::invalid_argument. It is turned into DocumentError so
    // that callers meet an unreadable colour as the same kind of error as other document faults.
    try {
        return stringToColor(doc::requireString(json, key));
    } catch (const std::invalid_argument &error) {
        throw DocumentError(error.what());
    }
}
} // namespace

Offer OfferEntity::fromJson(const Json &json)
{
    Offer offer;
    offer.offerName = doc::requireString(json, "offerName");
    offer.offerImageID = doc::requireString(json, "offerImageID");
    offer.line1 = doc::requireString(json, "line1");
    offer.line2 = doc::requireString(json, "line2");
    offer.line3 = doc::requireString(json, "line3");
    offer.color1 = requireColor(json, "color1");
    offer.color2 = requireColor(json, "color2");
    offer.textColor = requireColor(json, "textColor");
    offer.available = doc::requireBool(json, "available");
    offer.id = doc::requireString(json, "$id");
    return offer;
}

Json OfferEntity::toJson(const Offer &offer, const QString &storeId)
{
    Json json = Json::object();
    json["offerName"] = corvalind::toJson(offer.offerName);
    json["offerImageID"] = corvalind::toJson(offer.offerImageID);
    json["line1"] = corvalind::toJson(offer.line1);
    json["line2"] = corvalind::toJson(offer.line2);
    json["line3"] = corvalind::toJson(offer.line3);
    // rgba() puts the alpha value first, so opaque red is stored as "ffff0000". Reading must use
    // the same order of the channels.
    json["color1"] = corvalind::toJson(QString::number(offer.color1.rgba(), 16));
    json["color2"] = corvalind::toJson(QString::number(offer.color2.rgba(), 16));
    json["textColor"] = corvalind::toJson(QString::number(offer.textColor.rgba(), 16));
    json["available"] = offer.available;
    json["storeID"] = corvalind::toJson(storeId);
    return json;
}

} // namespace corvalind
