#pragma once

#include "core/utils/json.h"

#include <optional>

namespace corvalind::server {

struct StoredExecution
{
    QString userId; // "" for a guest's execution, which nobody reads back
    Json execution; // the REST shape
};

// The executions of the project's functions, kept so a caller can poll one across a restart of its own server:
// in the server's SQLite file (SqliteExecutionStore) or in the PostgreSQL database servers share
// (PgExecutionStore). Executions go in and come out in their REST shape; no SQL text crosses this interface.
class ExecutionStore
{
public:
    // Guest executions kept for the record; older ones are dropped as new ones come.
    static constexpr int kKeptGuestExecutions = 1000;

    virtual ~ExecutionStore() = default;

    virtual void createTables() = 0;
    // Runs cut short by a stop of their server will never finish: they become failed ones.
    virtual void failInterrupted(const QString &reason) = 0;
    virtual void insert(const QString &userId, const Json &execution) = 0;
    virtual void update(const Json &execution) = 0;
    virtual std::optional<StoredExecution> find(const QString &functionId, const QString &executionId) const = 0;
    virtual qint64 guestExecutionCount() const = 0;

protected:
    ExecutionStore() = default;
    ExecutionStore(const ExecutionStore &) = default;
    ExecutionStore &operator=(const ExecutionStore &) = default;
    ExecutionStore(ExecutionStore &&) = default;
    ExecutionStore &operator=(ExecutionStore &&) = default;

    // The execution as a stop of its server left it: failed, with the reason as its error.
    static Json interrupted(Json execution, const QString &reason);
};

} // namespace corvalind::server
