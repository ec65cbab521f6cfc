/*
 * Starts function executions and reads them back, each with one Client call whose JSON answer
 * becomes an Execution.
 */
#include "appwrite/functions.h"

#include "appwrite/client.h"

namespace corvalind::appwrite {

Execution Execution::fromJson(const Json &json)
{
    return {jsonString(json, "$id"), jsonString(json, "status"), jsonString(json, "responseBody")};
}

// Any other status, an empty one included, counts as unfinished, so a polling loop goes on.
bool Execution::isFinished() const
{
    return status == QStringLiteral("completed") || status == QStringLiteral("failed");
}

QCoro::Task<Execution> Functions::createExecution(QString functionId, QString body, bool async)
{
    Json payload = Json::object();
    // Sent as a JSON string: a body that is JSON text itself arrives escaped inside it, not as a
    // nested object.
    payload["body"] = body.toStdString();
    payload["async"] = async;
    const Response response = co_await mClient.post(
        QStringLiteral("/functions/%1/executions").arg(pathSegment(functionId)), std::move(payload));
    co_return Execution::fromJson(response.json());
}

QCoro::Task<Execution> Functions::getExecution(QString functionId, QString executionId)
{
    const Response response = co_await mClient.get(
        QStringLiteral("/functions/%1/executions/%2").arg(pathSegment(functionId), pathSegment(executionId)));
    co_return Execution::fromJson(response.json());
}

} // namespace corvalind::appwrite
