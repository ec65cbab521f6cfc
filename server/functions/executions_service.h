#pragma once

#include "server/functions/function_registry.h"
#include "server/schema/project_schema.h"
#include "server/storage/sqlite.h"

#include <QObject>

namespace corvalind::server {

// Executions of the project's functions: who may start one comes from the function's execute list;
// synchronous runs answer with the finished execution, asynchronous ones answer "waiting" and run on the
// next turn of the event loop. Only the caller who started an execution can read it; guests read none.
class ExecutionsService : public QObject
{
    Q_OBJECT
public:
    ExecutionsService(SqliteDatabase &db, const ProjectSchema &schema, FunctionRegistry &registry, QObject *parent = nullptr);

    void createTables();
    // Returns the execution and whether it ran to the end (201) or waits (202).
    std::pair<Json, bool> create(const Caller &caller, const std::string &functionId, const Json &body);
    Json get(const Caller &caller, const std::string &functionId, const QString &executionId) const;

private:
    const FunctionDefinition &functionFor(const Caller &caller, const std::string &functionId) const;
    void run(const QString &executionId, const ExecutionRequest &request);
    void setStatus(const QString &executionId, const QString &status);
    Json executionJson(const QString &executionId) const;

    SqliteDatabase &m_db;
    const ProjectSchema &m_schema;
    FunctionRegistry &m_registry;
};

} // namespace corvalind::server
