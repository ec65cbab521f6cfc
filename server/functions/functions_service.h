#pragma once

#include "server/functions/execution_store.h"
#include "server/functions/function_registry.h"
#include "server/http/api.h"
#include "server/schema/project_schema.h"
#include "server/services/attempt_limiter.h"
#include "server/services/user_events.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace corvalind::server {

struct ExecutionRequest
{
    QByteArray body;
    bool async = false;
    QString method = QStringLiteral("POST");
    QString path = QStringLiteral("/");
    std::vector<std::pair<QString, QString>> headers;
    QString clientAddress;
};

// NOLINTNEXTLINE(bugprone-exception-escape): the JSON tree frees nested values through a list it allocates.
struct ExecutionResult
{
    int httpStatus = 201; // 201 awaited, 202 queued
    Json execution;
};

// Executions of the project's functions: who may start one (the function's execute list), the awaited run
// (answered when the handler has answered, or as failed once the time limit has passed), the queued run on
// the event loop after the answer (waiting → processing → completed or failed), and reading one back. A
// handler that throws gives a failed execution, never a failed server. Every stored state is announced to
// the caller's realtime connections. Request bodies are passed to the handler only: never stored, never logged.
class FunctionsService
{
public:
    // How long the server waits for an awaited execution's handler unless told otherwise.
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{120'000};

    // Guests' executions are counted per function and address with a limiter made by `limiters`.
    FunctionsService(std::unique_ptr<ExecutionStore> executions, const ProjectSchema &schema,
                     FunctionRegistry &registry, UserEventHub &userEvents, const AttemptLimiterFactory &limiters);

    // How often a server of a chain looks for runs whose server is gone.
    static constexpr std::chrono::milliseconds kGoneServerCheck{15'000};

    void createTables();
    // On a database servers share: every `interval` the runs whose server is gone (killed, or cut off from the
    // database) become failed ones, so that their callers learn of it on any server, not only once that server
    // starts again.
    void failRunsOfGoneServers(std::chrono::milliseconds interval = kGoneServerCheck);
    void addRoutes(Api &api);
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }

    QCoro::Task<ExecutionResult> execute(Caller caller, QString functionId, ExecutionRequest request);
    Json execution(const Caller &caller, const QString &functionId, const QString &executionId) const;

    FunctionRegistry &registry() { return m_registry; }
    qint64 guestExecutionCount() const { return m_executions->guestExecutionCount(); }
    // Client addresses (per function) the guests' rate limit currently remembers.
    std::size_t guestLimiterKeyCount() const { return m_guestLimiter->keyCount(); }

private:
    const FunctionDefinition &definition(const QString &functionId) const;
    static bool mayExecute(const Caller &caller, const FunctionDefinition &function);
    QCoro::Task<HttpResponse> executeRoute(Api *api, HttpRequest http, Router::Params params);
    // The execution with its final state; none when the service went away meanwhile.
    QCoro::Task<std::optional<Json>> run(Json execution, FunctionRequest request,
                                         std::optional<std::chrono::milliseconds> limit);
    QCoro::Task<void> runQueued(Json execution, FunctionRequest request);
    void store(const Json &execution, const QString &userId, bool created);
    // store() of these, for writeWhenStoreTakes(): no run's outcome is lost while another work holds the store.
    std::function<void()> storing(Json execution, QString userId, bool created);

    std::unique_ptr<ExecutionStore> m_executions;
    const ProjectSchema &m_schema;
    FunctionRegistry &m_registry;
    UserEventHub &m_userEvents;
    std::unique_ptr<AttemptLimiter> m_guestLimiter;
    std::chrono::milliseconds m_timeLimit = kDefaultTimeLimit;
    QObject m_alive; // runs that resume after the service has gone find this pointer null and stop
    QTimer m_goneServerCheck;
};

} // namespace corvalind::server
