/*
 * Translates a piece between its backend document and the model. Reading throws when a required
 * key is missing, while the target fields and the note's file id may be absent. Dates are kept as
 * text, with the empty text standing for none in both directions, so what toJson writes can be
 * read back by fromJson.
 */
#include "repositories/part_repository/entities/individual_part_entity.h"

#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {

// The key must be there; the empty text means no date.
std::optional<QDateTime> dateOrNone(const Json &json, std::string_view key)
{
    const QString text = doc::requireString(json, key);
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> date = parseIsoDate(text);
    // Unreadable text is an error and not "no date"; otherwise a later write would replace it with
    // the empty text.
    if (!date)
        throw DocumentError(std::string(key) + ": kein Datum");
    return date;
}

// Counterpart of dateOrNone: a missing date becomes the empty text and not null, because reading
// insists on a string.
Json dateText(const std::optional<QDateTime> &date) { return corvalind::toJson(date ? toIsoString(*date) : QString()); }

} // namespace

IndividualPart IndividualPartEntity::fromJson(const Json &json)
{
    IndividualPart piece;
    piece.supplier = doc::requireString(json, "supplier");
    piece.deliveryNoteNumber = doc::requireString(json, "deliveryNoteNumber");
    piece.deliveryNoteId = doc::optionalString(json, "deliveryNoteId");
    piece.orderedOn = dateOrNone(json, "orderedOn");
    piece.deliveredOn = dateOrNone(json, "deliveredOn");
    piece.used = doc::requireBool(json, "used");
    piece.targetNumber = doc::optionalString(json, "targetNumber");
    piece.targetId = doc::optionalString(json, "targetId");
    // Three states: true, false and none. useParts sends a booking with false to the invoice path,
    // and none does not count as false there.
    piece.jobTarget = doc::optionalBool(json, "jobTarget");
    piece.partInfoId = doc::requireString(json, "partInfoId");
    piece.id = doc::requireString(json, "$id");
    piece.shortCode = doc::stringOr(json, "short", {});
    if (piece.shortCode.isEmpty())
        piece.shortCode = shortCodeOf(piece.id);
    return piece;
}

Json IndividualPartEntity::toJson(const IndividualPart &piece)
{
    using doc::optionalToJson;
    // The id is not part of the body; createDelivery passes it separately as the document's name.
    Json json = Json::object();
    json["supplier"] = corvalind::toJson(piece.supplier);
    json["deliveryNoteNumber"] = corvalind::toJson(piece.deliveryNoteNumber);
    json["deliveryNoteId"] = optionalToJson(piece.deliveryNoteId);
    json["orderedOn"] = dateText(piece.orderedOn);
    json["deliveredOn"] = dateText(piece.deliveredOn);
    json["used"] = piece.used;
    json["targetNumber"] = optionalToJson(piece.targetNumber);
    json["targetId"] = optionalToJson(piece.targetId);
    json["jobTarget"] = optionalToJson(piece.jobTarget);
    json["partInfoId"] = corvalind::toJson(piece.partInfoId);
    json["short"] = corvalind::toJson(piece.shortCode);
    return json;
}

} // namespace corvalind
