/*
 * Translates loaners between the model and their stored document. The history needs the most care:
 * the document holds it as a list of JSON texts, which historyTexts writes and historyOf decodes
 * again. The other fields map one to one, but the id and the times are only read and the store id
 * is only written.
 */
#include "repositories/loaner_repository/entities/loaner_entity.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {

// Loaner documents written by older versions may lack their times or hold a broken one.
QDateTime timeOrNow(const Json &json, std::string_view key)
{
    // The fallback is the moment of reading, so a document without a time gives a different value
    // on each read, and two such loaners can compare unequal.
    return parseIsoDate(jsonString(json, key)).value_or(Clock::now());
}

} // namespace

std::optional<QList<JobHistorie>> LoanerEntity::historyOf(const Json &json)
{
    if (doc::isMissing(json, "historie"))
        return std::nullopt;
    QList<JobHistorie> entries;
    for (const Json &element : doc::requireArray(json, "historie")) {
        // historyTexts stores an entry as text, so it has to be decoded before the check for an
        // object can mean anything.
        const Json entry = doc::decodeNestedOrMap(element, "historie");
        if (!entry.is_object())
            throw DocumentError("Dokumentfeld \"historie\": Eintrag ist kein JSON-Objekt");
        entries.append(JobHistorie::fromJson(entry));
    }
    return entries;
}

Json LoanerEntity::historyTexts(const std::optional<QList<JobHistorie>> &historie)
{
    // No history becomes null and an empty one becomes []; historyOf turns these back into no
    // value and an empty list, so the difference survives a round trip.
    if (!historie)
        return nullptr;
    Json texts = Json::array();
    for (const JobHistorie &entry : *historie)
        texts.push_back(dumpJson(entry.toJson()).toStdString());
    return texts;
}

Loaner LoanerEntity::fromJson(const Json &json)
{
    Loaner loaner;
    loaner.name = doc::requireString(json, "name");
    loaner.group = doc::requireString(json, "group");
    loaner.manufacturer = doc::requireString(json, "manufacturer");
    loaner.modell = doc::requireString(json, "modell");
    loaner.deviceId = doc::optionalString(json, "deviceId");
    loaner.imei = doc::requireString(json, "imei");
    loaner.jobID = doc::optionalString(json, "jobID");
    loaner.connectedJob = doc::optionalString(json, "connectedJob");
    loaner.issued = doc::requireBool(json, "issued");
    loaner.historie = historyOf(json);
    loaner.id = doc::stringOr(json, "$id", QString());
    loaner.updatedAt = timeOrNow(json, "$updatedAt");
    loaner.createdAt = timeOrNow(json, "$createdAt");
    return loaner;
}

Json LoanerEntity::toJson(const Loaner &loaner, const QString &storeId)
{
    // This is the full form, with the job link and the hand-out flag. A write that must leave
    // those alone, as updateLoaner promises, cannot send it unchanged.
    Json json = Json::object();
    json["name"] = corvalind::toJson(loaner.name);
    json["group"] = corvalind::toJson(loaner.group);
    json["manufacturer"] = corvalind::toJson(loaner.manufacturer);
    json["modell"] = corvalind::toJson(loaner.modell);
    json["deviceId"] = doc::optionalToJson(loaner.deviceId);
    json["imei"] = corvalind::toJson(loaner.imei);
    json["jobID"] = doc::optionalToJson(loaner.jobID);
    json["connectedJob"] = doc::optionalToJson(loaner.connectedJob);
    json["issued"] = loaner.issued;
    json["storeID"] = corvalind::toJson(storeId);
    json["historie"] = historyTexts(loaner.historie);
    return json;
}

} // namespace corvalind
