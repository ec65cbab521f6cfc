#pragma once

#include "core/utils/json.h"
#include "server/storage/sqlite.h"

#include <optional>

namespace corvalind::server {

struct StoredExecution
{
    QString userId; // "" for a guest's execution, which nobody reads back
    Json execution; // the REST shape
};

// Executions in the store file, so a caller can poll one across a restart of its own.
class ExecutionStore
{
public:
    // Guest executions kept for the record; older ones are dropped as new ones come.
    static constexpr int keptGuestExecutions = 1000;

    explicit ExecutionStore(SqliteDatabase &db)
        : m_db(db)
    { }

    void createTables();
    // Runs cut short by a stop of the server will never finish: they become failed ones.
    void failInterrupted(const QString &reason);
    void insert(const QString &userId, const Json &execution);
    void update(const Json &execution);
    std::optional<StoredExecution> find(const QString &functionId, const QString &executionId) const;
    qint64 guestExecutionCount() const;

private:
    SqliteDatabase &m_db;
};

} // namespace corvalind::server
