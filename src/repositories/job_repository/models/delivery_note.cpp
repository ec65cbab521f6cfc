/*
 * Converts delivery notes and their addresses between model and JSON, and makes changed copies of
 * both. A note embeds its address as JSON text with the id included, while an address written by
 * itself leaves the id out by default.
 */
#include "repositories/job_repository/models/delivery_note.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

DeliveryTarget DeliveryTarget::copyWith(const Changes &changes) const
{
    DeliveryTarget copy = *this;
    // None keeps the present id, whereas an empty string is a value and empties it.
    copy.id = changes.id.value_or(id);
    return copy;
}

QString DeliveryTarget::toString() const
{
    // Three spaces set the parts apart, one space street and town: firm A, partner B, street C and
    // town D give "A   B   C D", without a partner "A   C D".
    QString text = firm;
    if (partner && !partner->isEmpty())
        text += QStringLiteral("   ") + *partner;
    return text + QStringLiteral("   ") + street + u' ' + plzCity;
}

DeliveryTarget DeliveryTarget::fromJson(const Json &json)
{
    return {doc::requireString(json, "firm"), doc::optionalString(json, "partner"), doc::requireString(json, "street"),
            doc::requireString(json, "plzCity"), doc::requireString(json, "$id")};
}

Json DeliveryTarget::toJson(bool upload) const
{
    Json json = Json::object();
    json["firm"] = corvalind::toJson(firm);
    json["partner"] = doc::optionalToJson(partner);
    json["street"] = corvalind::toJson(street);
    json["plzCity"] = corvalind::toJson(plzCity);
    if (!upload)
        json["$id"] = corvalind::toJson(id);
    return json;
}

DeliveryNote DeliveryNote::copyWith(const Changes &changes) const
{
    DeliveryNote copy = *this;
    if (changes.target)
        copy.target = *changes.target;
    return copy;
}

DeliveryNote DeliveryNote::fromJson(const Json &json, const QString &freeText)
{
    DeliveryNote note;
    if (const auto target = doc::optionalString(json, "target")) {
        note.target = DeliveryTarget::fromJson(doc::decodeNested(*target, "target"));
    } else {
        // The empty id makes this address count as one outside the address book.
        note.target = {doc::requireString(json, "firm"), doc::optionalString(json, "partner"),
                       doc::requireString(json, "street"), doc::requireString(json, "plzCity"), QString()};
    }
    note.goal = doc::requireString(json, "goal");
    note.deliveryNoteFreetext = freeText;
    return note;
}

// deliveryNoteFreetext is not written here, so whoever stores the note has to write it separately.
Json DeliveryNote::toJson() const
{
    Json json = Json::object();
    json["target"] = dumpJson(target.toJson(false)).toStdString();
    json["goal"] = corvalind::toJson(goal);
    return json;
}

} // namespace corvalind
