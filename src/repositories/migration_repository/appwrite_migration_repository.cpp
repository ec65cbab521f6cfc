/*
 * Runs the data migration through one Appwrite function and marks the store once its data is
 * migrated. startMigration gives the execution id that awaitRun and then runErrors take. awaitRun
 * ends on a failed run as on a completed one, so the outcome comes from runErrors. No state of a
 * run is kept here: the caller carries the id and keeps the order of the calls.
 */
#include "repositories/migration_repository/appwrite_migration_repository.h"

#include "appwrite/databases.h"
#include "appwrite/functions.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/user_message.h"

#include <qcoro/qcorotimer.h>

namespace corvalind {

namespace {

QString functionId() { return QString::fromLatin1(backend_ids::function::kDataMigration); }

} // namespace

AppwriteMigrationRepository::AppwriteMigrationRepository(ScopePtr scope, std::chrono::milliseconds pollInterval)
    : m_scope(std::move(scope))
    , m_pollInterval(pollInterval)
{ }

QCoro::Task<QString> AppwriteMigrationRepository::startMigration(QString category)
{
    // The keys in this order, as the function reads them.
    Json body = Json::object();
    body["storeSpecificDatabase"] = m_scope->databaseId().toStdString();
    body["targetVersion"] = "2.0.x";
    body["category"] = category.toStdString();
    appwrite::Functions functions(m_scope->client());
    // The last argument asks for an asynchronous execution: the call returns with an id while the
    // migration still runs, and awaitRun does the waiting.
    const appwrite::Execution started = co_await functions.createExecution(functionId(), dumpJsonString(body), true);
    // Without an id there is nothing awaitRun could poll, so the start counts as failed.
    if (started.id.isEmpty())
        throw UserMessage(QStringLiteral("Der Server hat die Migration nicht gestartet."));
    co_return started.id;
}

QCoro::Task<void> AppwriteMigrationRepository::awaitRun(QString executionId)
{
    appwrite::Functions functions(m_scope->client());
    for (;;) {
        // Sleeps before the first read too, so even a short run takes one full pause. With the
        // default of 5 seconds, a run that ends after 12 seconds is noticed at about 15. An
        // exception from the read also ends the wait.
        co_await QCoro::sleepFor(m_pollInterval);
        const appwrite::Execution execution = co_await functions.getExecution(functionId(), executionId);
        if (execution.status == u"completed" || execution.status == u"failed")
            co_return;
    }
}

QCoro::Task<std::optional<QString>> AppwriteMigrationRepository::runErrors(QString executionId)
{
    const Json body{{"checkForErrors", true}, {"executionId", executionId.toStdString()}};
    appwrite::Functions functions(m_scope->client());
    // Calls the same function again; the body makes it a check of the earlier run instead of a new
    // migration. The answer is read from this execution directly, without polling.
    const appwrite::Execution checked = co_await functions.createExecution(functionId(), dumpJsonString(body));
    if (checked.responseBody.isEmpty())
        co_return std::nullopt;
    const std::optional<Json> answer = tryParseJson(checked.responseBody.toUtf8());
    // An answer that is not a JSON object with a text under "stderr" gives none, which keeps it
    // apart from the empty text of a run without errors.
    if (!answer || !answer->is_object() || !answer->contains("stderr") || !answer->at("stderr").is_string())
        co_return std::nullopt;
    co_return jsonString(*answer, "stderr");
}

QCoro::Task<void> AppwriteMigrationRepository::markMigrated()
{
    appwrite::Databases databases(m_scope->client());
    Json mark = Json::object();
    // Only this key is sent; Appwrite leaves the attributes that an update does not name
    // unchanged. The store's document lies in the main database, not in the one startMigration
    // names.
    mark["2Ready"] = true;
    co_await databases.updateDocument(QString::fromLatin1(backend_ids::database::kMain),
                                      QString::fromLatin1(backend_ids::collection::kStores), m_scope->storeId(),
                                      std::move(mark));
}

} // namespace corvalind
