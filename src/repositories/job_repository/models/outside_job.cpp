/*
 * Turns the answer for a job opened from outside into the job, its statuses, estimates and custom
 * names, and writes the part of the job that goes back. fromAnswer checks for closed access first,
 * then for a missing job, and only then decodes the nested texts. toUploadJson returns just the
 * id, the status and the history, so other fields changed locally are not sent.
 */
#include "repositories/job_repository/models/outside_job.h"

#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"

namespace corvalind {

namespace {

// A list of JSON texts (or objects) as objects.
QList<Json> nestedObjects(const Json &list)
{
    // Anything but a list gives an empty result, so callers need no check of their own. Texts and
    // objects may be mixed in one list.
    QList<Json> objects;
    if (!list.is_array())
        return objects;
    for (const Json &item : list)
        objects.append(item.is_string() ? doc::decodeNested(QString::fromStdString(item.get<std::string>()), "Liste")
                                        : item);
    return objects;
}

Json decodedText(const Json &answer, const char *key)
{
    return doc::decodeNested(doc::requireString(answer, key), key);
}

} // namespace

void throwIfClosed(const Json &answer)
{
    // Compares with true instead of reading a bool, so a closed that is null or a text does not
    // count and does not fail.
    if (answer.contains("closed") && answer.at("closed") == true)
        throw OutsideAccessClosed(jsonString(answer, "error"));
}

OutsideJob OutsideJob::fromJson(const Json &json)
{
    OutsideJob job;
    job.id = doc::requireString(json, "$id");
    job.number = doc::stringOr(json, "number", {});
    job.status = doc::stringOr(json, "status", {});
    job.statusId = doc::stringOr(json, "statusID", {});
    job.group = doc::stringOr(json, "group", {});
    job.manufacturer = doc::stringOr(json, "manufacturer", {});
    job.modell = doc::stringOr(json, "modell", {});
    job.imei = doc::stringOr(json, "imei", {});
    job.code = doc::stringOr(json, "code", {});
    job.freeText = doc::stringOr(json, "deliveryNoteFreetext", {});
    // The fallback covers a missing key only; a null error passes through and becomes an empty
    // list in nestedObjects. A fault without a name still adds an empty entry.
    for (const Json &fault : nestedObjects(json.value("error", Json::array())))
        job.faults.append(doc::stringOr(fault, "name", {}));
    for (const Json &entry : nestedObjects(json.value("historie", Json::array())))
        job.historie.append(JobHistorie::fromJson(entry));
    return job;
}

Json OutsideJob::toUploadJson() const
{
    // Each entry is written as JSON text, a form that nestedObjects decodes again in fromJson.
    Json history = Json::array();
    for (const JobHistorie &entry : historie)
        history.push_back(dumpJsonString(entry.toJson()).toStdString());
    return Json{{"$id", id.toStdString()},
                {"status", status.toStdString()},
                {"statusID", statusId.toStdString()},
                {"historie", history}};
}

OutsideJobAnswer OutsideJobAnswer::fromAnswer(const Json &answer)
{
    // Has to come before the job check: a closed answer without a job would otherwise end in the
    // plain UserMessage and not in OutsideAccessClosed.
    throwIfClosed(answer);
    // A null job counts as none. The text from the answer is preferred, and the fixed one steps in
    // when error is missing or null.
    if (!answer.contains("job") || answer.at("job").is_null()) {
        const bool hasError = answer.contains("error") && !answer.at("error").is_null();
        throw UserMessage(hasError ? jsonString(answer, "error")
                                   : QStringLiteral("Auftrag konnte nicht gefunden werden"));
    }
    OutsideJobAnswer read;
    read.job = OutsideJob::fromJson(decodedText(answer, "job"));
    // job and status are both required as JSON text, whereas kvaList and customNames may be
    // missing and then leave their lists empty.
    for (const Json &status : decodedText(answer, "status"))
        read.statuses.append({doc::requireString(status, "$id"), doc::stringOr(status, "name", {})});
    for (const Json &estimate : nestedObjects(answer.value("kvaList", Json::array())))
        read.estimates.append(ExternalKVA::fromJson(estimate));
    if (answer.contains("customNames") && answer.at("customNames").is_object())
        for (const auto &[key, value] : answer.at("customNames").items())
            read.customNames.insert(QString::fromStdString(key), doc::textForm(value));
    return read;
}

} // namespace corvalind
