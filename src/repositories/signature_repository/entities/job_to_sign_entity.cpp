/*
 * Converts signature requests to and from their documents and turns documents into messages about
 * a pad's answer. The request kind is spread over two flags, and the job travels as JSON text
 * inside the document. Realtime payloads and stored documents share the same reader, but an
 * unreadable payload becomes an empty message, whereas an unreadable stored document throws.
 */
#include "repositories/signature_repository/entities/job_to_sign_entity.h"

#include "core/logger.h"
#include "repositories/common/document_reader.h"
#include "repositories/job_repository/entities/job_entity.h"

namespace corvalind {

JobToSign JobToSignEntity::fromJson(const Json &json)
{
    JobToSign request;
    // The job is stored as text, so it is decoded a second time before JobEntity reads it. A
    // request without it simply has no job.
    if (const auto job = doc::optionalString(json, "jobJson"))
        request.job = JobEntity::fromJson(doc::decodeNested(*job, "jobJson"));
    request.customerName = doc::optionalString(json, "customerName");
    // A missing pad number means pad 1, in line with the query in listJobsToSign().
    request.keypadNumber = doc::intOr(json, "signaturePad", 1);
    // The code flag wins over "created". With code true the result is codeRequest whatever
    // "created" says; with code false, created false gives jobArchived, and a missing "created"
    // gives jobCreated.
    if (doc::boolOr(json, "code", false))
        request.type = SignatureType::codeRequest;
    else
        request.type = doc::boolOr(json, "created", true) ? SignatureType::jobCreated : SignatureType::jobArchived;
    request.signatureId = doc::optionalString(json, "signatureID");
    request.enteredCode = doc::optionalString(json, "enteredCode");
    request.id = doc::requireString(json, "$id");
    return request;
}

namespace {

// The job document with its id: the pad names the signature image after the job, and the document form
// alone carries no id.
Json jobForSigning(const Job &job, const QString &storeId)
{
    Json json = JobEntity::toJson(job, storeId);
    // A job that has not been stored yet has no id, and the key is then left out.
    if (!job.id.isEmpty())
        json["$id"] = corvalind::toJson(job.id);
    return json;
}

} // namespace

Json JobToSignEntity::toJson(const JobToSign &request, const QString &storeId)
{
    Json json = Json::object();
    // The job document is dumped to a string, the counterpart of decodeNested() in fromJson(). A
    // request without job stores null.
    json["jobJson"] = request.job ? Json(dumpJson(jobForSigning(*request.job, storeId)).toStdString()) : Json(nullptr);
    json["customerName"] = doc::optionalToJson(request.customerName);
    json["signaturePad"] = request.keypadNumber;
    // A code request concerns no job event, so "created" is null rather than false, which would
    // stand for an archived job.
    json["created"] = request.type == SignatureType::codeRequest ? Json(nullptr)
                                                                 : Json(request.type == SignatureType::jobCreated);
    json["code"] = request.type == SignatureType::codeRequest;
    json["signatureID"] = doc::optionalToJson(request.signatureId);
    json["enteredCode"] = doc::optionalToJson(request.enteredCode);
    json["storeID"] = corvalind::toJson(storeId);
    return json;
}

Json JobToSignEntity::answerJson(const JobToSign &request)
{
    // A field the pad did not fill is written as null.
    Json json = Json::object();
    json["signatureID"] = doc::optionalToJson(request.signatureId);
    json["enteredCode"] = doc::optionalToJson(request.enteredCode);
    return json;
}

SignatureMessage readSignatureMessage(const Json &payload, const QStringList &events, qint64 padNumber)
{
    try {
        JobToSign request = JobToSignEntity::fromJson(payload);
        // The pad is compared before the events, so the deletion of another pad's request is
        // ignored too.
        if (request.keypadNumber != padNumber)
            return std::monostate{};
        // One message can carry several event names; a single one containing "delete" makes it a
        // deletion, and only the id is passed on.
        for (const QString &event : events) {
            if (event.contains(QStringLiteral("delete")))
                return request.id;
        }
        return request;
    } catch (const std::exception &error) {
        Logger::instance().error(QStringLiteral("Unterschriftsanfrage nicht lesbar: ") +
                                 QString::fromUtf8(error.what()));
        return std::monostate{};
    }
}

SignatureMessage readStoredAnswer(const Json &document)
{
    JobToSign request = JobToSignEntity::fromJson(document);
    // The two times are compared as text. Created and updated both at 10:00:00.000 means
    // untouched; an update at 10:00:04.250 means the pad has written.
    const bool written = doc::requireString(document, "$updatedAt") != doc::requireString(document, "$createdAt");
    // The answer fields are checked as well, so an answer counts even if both times are equal.
    if (written || request.signatureId || request.enteredCode)
        return request;
    return std::monostate{};
}

} // namespace corvalind
