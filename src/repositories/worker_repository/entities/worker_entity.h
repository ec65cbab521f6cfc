#pragma once

#include "core/utils/json.h"
#include "repositories/worker_repository/models/worker.h"

namespace corvalind {

// The form in which the user-management function describes an account.
struct WorkerEntity
{
    // Every key is required; the worker comes without picture and blocked statuses.
    static Worker fromJson(const Json &json);
    static Json toJson(const Worker &worker);
};

// The "workers" of the function's list answer: an object whose values, or an array whose elements,
// are JSON texts of accounts. Throws DocumentError on an unreadable answer, and UserMessage with the function's
// text when it refused: a refusal is never a shop without staff.
QList<Worker> readWorkerList(const Json &answer);

// The statuses a worker may not set: {"user_id", "status_indexes"}.
struct BlockedStatuses
{
    QString userId;
    QList<qint64> statusIndexes;

    static BlockedStatuses fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const BlockedStatuses &) const = default;
};

// Request bodies of the user-management function. The password is what the user typed; it goes to
// the function only and is never logged.
struct WorkerAccountRequest
{
    QString teamId;
    QString storeSpecificDatabase;
    QString email;
    QString password;
    QString firstName;
    QString lastName;
    bool admin = false;
    QString branchId;
};
Json listUsersBody(const QString &teamId);
Json createUserBody(const WorkerAccountRequest &request);
Json editUserBody(const QString &workerId, const WorkerAccountRequest &request);
Json deleteUserBody(const QString &storeSpecificDatabase, const QString &workerId);

} // namespace corvalind
