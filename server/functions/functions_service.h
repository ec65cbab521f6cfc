#pragma once

#include "server/functions/execution_store.h"
#include "server/functions/function_registry.h"
#include "server/http/api.h"
#include "server/schema/project_schema.h"
#include "server/services/rate_limiter.h"

#include <QObject>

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

struct ExecutionResult
{
    int httpStatus = 201; // 201 awaited, 202 queued
    Json execution;
};

// Executions of the project's functions: who may start one (the function's execute list), the awaited run
// in the request, the queued run on the event loop after the answer (waiting → processing → completed or
// failed), and reading one back. A handler that throws gives a failed execution, never a failed server.
// Request bodies are passed to the handler only: never stored, never logged.
class FunctionsService
{
public:
    FunctionsService(SqliteDatabase &db, const ProjectSchema &schema, FunctionRegistry &registry);

    void createTables();
    void addRoutes(Api &api);

    ExecutionResult execute(const Caller &caller, const QString &functionId, ExecutionRequest request);
    Json execution(const Caller &caller, const QString &functionId, const QString &executionId) const;

    FunctionRegistry &registry() { return m_registry; }

private:
    const FunctionDefinition &definition(const QString &functionId) const;
    static bool mayExecute(const Caller &caller, const FunctionDefinition &function);
    void run(Json &execution, const FunctionRequest &request);

    ExecutionStore m_executions;
    const ProjectSchema &m_schema;
    FunctionRegistry &m_registry;
    RateLimiter m_guestLimiter{60, 60};
    QObject m_queue; // context of queued runs: they die with the service
};

} // namespace corvalind::server
