/*
 * Turns each action of an outside repairer into one JSON body and sends it through run(), which
 * adds the access data, executes the function and parses its answer. No login is kept between
 * calls, so the access data travels with every one. The two writes pass their answer through
 * requireDone, while loading leaves the check to OutsideJobAnswer::fromAnswer.
 */
#include "repositories/job_repository/outside_repairer_jobs.h"

#include "appwrite/functions.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/back_office.h"
#include "repositories/common/user_message.h"

namespace corvalind {

namespace {

constexpr const char *kFunction = backend_ids::function::kOutsideRepairer;

// "exitCode" 0 is done; anything else fails with the answer's "error", or a general text without one.
void requireDone(const Json &answer)
{
    // An answer without "exitCode" counts as failed, so a malformed answer is not taken for a
    // finished save.
    if (answer.contains("exitCode") && answer.at("exitCode") == 0)
        return;
    // Has to come before the general error: a closed job keeps its own exception type, which
    // callers can catch apart from other failures.
    throwIfClosed(answer);
    const bool hasError = answer.contains("error") && answer.at("error").is_string();
    throw UserMessage(hasError ? jsonString(answer, "error")
                               : QStringLiteral("Ein unbekannter Fehler ist aufgetreten"));
}

} // namespace

OutsideRepairerJobs::OutsideRepairerJobs(std::shared_ptr<appwrite::Client> client)
    : m_client(std::move(client))
{ }

QCoro::Task<Json> OutsideRepairerJobs::run(OutsideAccess access, Json body)
{
    // The access fields are set after the caller's, so they win over equal keys already in the
    // body.
    body["storeNumber"] = access.storeNumber.toStdString();
    body["jobNumber"] = access.jobNumber.toStdString();
    body["jobPin"] = access.pin.toStdString();
    body["clientAddress"] = access.visitor.toStdString();
    appwrite::Functions functions(*m_client);
    const QString text = dumpJsonString(body);
    // The false asks for a synchronous execution, so the response body is there to read once the
    // call returns.
    QCoro::Task<appwrite::Execution> executing = functions.createExecution(QLatin1String(kFunction), text, false);
    const appwrite::Execution execution = co_await std::move(executing);
    co_return readFunctionAnswer(execution.responseBody, QLatin1String(kFunction));
}

QCoro::Task<OutsideJobAnswer> OutsideRepairerJobs::getThirdPartyJobByNumber(OutsideAccess access)
{
    Json body = Json::object();
    body["uploadJob"] = false;
    const Json answer = co_await run(std::move(access), std::move(body));
    co_return OutsideJobAnswer::fromAnswer(answer);
}

QCoro::Task<std::optional<QString>> OutsideRepairerJobs::updateThirdPartyJob(OutsideAccess access, OutsideJob job,
                                                                             std::optional<OutsideJob> loaded)
{
    Json body = Json::object();
    body["uploadJob"] = true;
    body["jobID"] = job.id.toStdString();
    // The job travels as JSON text inside the JSON body, so it is encoded twice and the receiver
    // has to parse it a second time.
    body["job"] = dumpJsonString(job.toUploadJson()).toStdString();
    // The loaded state uses the same reduced form as the job, so the two can be compared field by
    // field. Without it the key is left out altogether.
    if (loaded)
        body["loadedJob"] = dumpJsonString(loaded->toUploadJson()).toStdString();
    const Json answer = co_await run(std::move(access), std::move(body));
    requireDone(answer);
    // Only a text counts as a kept status; otherwise nullopt tells the caller that no other status
    // was reported.
    if (answer.contains("statusKept") && answer.at("statusKept").is_string())
        co_return jsonString(answer, "statusKept");
    co_return std::nullopt;
}

QCoro::Task<void> OutsideRepairerJobs::createThirdPartyKva(OutsideAccess access, QString jobId, ExternalKVA estimate)
{
    Json body = Json::object();
    body["createKva"] = true;
    body["jobID"] = jobId.toStdString();
    body["kvaID"] = estimate.id.toStdString();
    body["kvaString"] = dumpJsonString(estimate.toJson(true)).toStdString();
    const Json answer = co_await run(std::move(access), std::move(body));
    requireDone(answer);
}

} // namespace corvalind
