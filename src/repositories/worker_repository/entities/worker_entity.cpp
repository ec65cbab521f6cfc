/*
 * Translates between the user-management function's JSON and the app's types, and builds the
 * request bodies for that function. Reading is strict: a missing key or a wrong type is an error,
 * so a damaged answer cannot pass for a worker with blank fields or for an empty staff. The
 * accounts in a list answer are JSON texts inside JSON, so each is decoded a second time before
 * WorkerEntity reads it. Blocked statuses have their own small document form, used for both
 * reading and writing.
 */
#include "repositories/worker_repository/entities/worker_entity.h"

#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"

namespace corvalind {

Worker WorkerEntity::fromJson(const Json &json)
{
    Worker worker;
    worker.firstName = doc::requireString(json, "firstName");
    worker.lastName = doc::requireString(json, "lastName");
    worker.email = doc::requireString(json, "email");
    worker.storeID = doc::requireString(json, "storeID");
    worker.admin = doc::requireBool(json, "admin");
    worker.id = doc::requireString(json, "$id");
    worker.updatedAt = doc::requireDate(json, "$updatedAt");
    return worker;
}

// Uses the same keys as fromJson, "$id" and "$updatedAt" included; a key renamed on one side must
// be renamed on the other.
Json WorkerEntity::toJson(const Worker &worker)
{
    Json json = Json::object();
    json["firstName"] = corvalind::toJson(worker.firstName);
    json["lastName"] = corvalind::toJson(worker.lastName);
    json["email"] = corvalind::toJson(worker.email);
    json["storeID"] = corvalind::toJson(worker.storeID);
    json["admin"] = worker.admin;
    json["$id"] = corvalind::toJson(worker.id);
    json["$updatedAt"] = corvalind::toJson(toIsoString(worker.updatedAt));
    return json;
}

QList<Worker> readWorkerList(const Json &answer)
{
    // Tested before "workers" is required: a refusal without that key would otherwise be reported
    // as an unreadable answer, and the function's own text would be lost.
    if (answer.contains("error") && !answer.at("error").is_null()) {
        const Json &error = answer.at("error");
        throw UserMessage(error.is_string() ? QString::fromStdString(error.get<std::string>()) : dumpJsonString(error));
    }
    const Json &workers = doc::require(answer, "workers");
    if (!workers.is_object() && !workers.is_array())
        throw DocumentError("Mitarbeiterliste ist weder Objekt noch Liste");
    QList<Worker> list;
    // Iterating a Json object visits its values, so {"a": "…"} and ["…"] are read by the same
    // loop.
    for (const Json &entry : workers) {
        // One bad entry fails the whole list, so no worker goes missing unnoticed.
        if (!entry.is_string())
            throw DocumentError("Mitarbeitereintrag ist kein JSON-Text");
        list.append(WorkerEntity::fromJson(doc::decodeNested(doc::textForm(entry), "workers")));
    }
    return list;
}

BlockedStatuses BlockedStatuses::fromJson(const Json &json)
{
    BlockedStatuses blocked;
    blocked.userId = doc::requireString(json, "user_id");
    // A document whose list was never written (null) blocks nothing.
    if (doc::isMissing(json, "status_indexes"))
        return blocked;
    for (const Json &index : doc::requireArray(json, "status_indexes")) {
        // A fraction such as 1.5 or a text such as "1" is refused and not converted.
        if (!index.is_number_integer())
            throw DocumentError("Dokumentfeld \"status_indexes\": keine ganze Zahl");
        blocked.statusIndexes.append(index.get<qint64>());
    }
    return blocked;
}

Json BlockedStatuses::toJson() const
{
    // Starts as an array so that an empty list is written as [] and not as null.
    Json indexes = Json::array();
    for (qint64 index : statusIndexes)
        indexes.push_back(index);
    return {{"user_id", userId.toStdString()}, {"status_indexes", indexes}};
}

namespace {
// Shared by creating and editing, so both send the same account fields; only the flag and the
// worker's id differ.
void addAccount(Json &body, const WorkerAccountRequest &r)
{
    body["teamID"] = toJson(r.teamId);
    body["storeSpecificDatabase"] = toJson(r.storeSpecificDatabase);
    body["email"] = toJson(r.email);
    body["password"] = toJson(r.password);
    body["firstName"] = toJson(r.firstName);
    body["lastName"] = toJson(r.lastName);
    body["admin"] = r.admin;
    body["branchID"] = toJson(r.branchId);
}
} // namespace

Json listUsersBody(const QString &teamId) { return {{"listUsers", true}, {"teamID", teamId.toStdString()}}; }

Json createUserBody(const WorkerAccountRequest &request)
{
    // The nested braces matter: a pair that starts with a text makes this an object with one key,
    // not an array.
    Json body = {{"createUser", true}};
    addAccount(body, request);
    return body;
}

Json editUserBody(const QString &workerId, const WorkerAccountRequest &request)
{
    Json body = {{"editUser", true}, {"workerID", workerId.toStdString()}};
    addAccount(body, request);
    return body;
}

Json deleteUserBody(const QString &storeSpecificDatabase, const QString &workerId)
{
    // The worker is named "userID" here but "workerID" in editUserBody.
    return {{"storeSpecificDatabase", storeSpecificDatabase.toStdString()}, {"userID", workerId.toStdString()}};
}

} // namespace corvalind
