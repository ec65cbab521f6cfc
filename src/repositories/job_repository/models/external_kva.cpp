/*
 * Reads and writes an external cost estimate as JSON and makes copies with a changed decision.
 */
#include "repositories/job_repository/models/external_kva.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

ExternalKVA ExternalKVA::copyWith(const Changes &changes) const
{
    ExternalKVA copy = *this;
    // The outer optional says whether to change, the inner one is the new decision: with accepted
    // at true, a change holding none gives undecided, while no change leaves true.
    if (changes.accepted)
        copy.accepted = *changes.accepted;
    return copy;
}

ExternalKVA ExternalKVA::fromJson(const Json &json)
{
    ExternalKVA kva;
    kva.price = doc::requireNumber(json, "price");
    kva.description = doc::requireString(json, "description");
    kva.email = doc::requireString(json, "email");
    kva.phonenNumber = doc::optionalString(json, "phonenNumber");
    kva.accepted = doc::optionalBool(json, "accepted");
    // The fallbacks for netto and version equal the defaults of the struct.
    kva.netto = doc::boolOr(json, "netto", true);
    kva.jobID = doc::requireString(json, "jobID");
    kva.version = doc::intOr(json, "version", 0);
    kva.id = doc::requireString(json, "$id");
    return kva;
}

Json ExternalKVA::toJson(bool upload) const
{
    Json json = Json::object();
    json["price"] = price;
    json["description"] = corvalind::toJson(description);
    json["email"] = corvalind::toJson(email);
    json["phonenNumber"] = doc::optionalToJson(phonenNumber);
    json["accepted"] = doc::optionalToJson(accepted);
    json["netto"] = netto;
    json["version"] = version;
    json["jobID"] = corvalind::toJson(jobID);
    // The id is written unless upload is asked for; DeliveryTarget::toJson has the opposite
    // default.
    if (!upload)
        json["$id"] = corvalind::toJson(id);
    return json;
}

} // namespace corvalind
