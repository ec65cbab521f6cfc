#pragma once

#include "server/functions/execution_store.h"
#include "server/storage/sqlite.h"

namespace corvalind::server {

// Executions in the server's SQLite file, the only writer of its `executions` table.
class SqliteExecutionStore final : public ExecutionStore
{
public:
    explicit SqliteExecutionStore(SqliteDatabase &db)
        : m_db(db)
    { }

    void createTables() override;
    void failInterrupted(const QString &reason) override;
    void insert(const QString &userId, const Json &execution) override;
    void update(const Json &execution) override;
    std::optional<StoredExecution> find(const QString &functionId, const QString &executionId) const override;
    qint64 guestExecutionCount() const override;

private:
    SqliteDatabase &m_db;
};

} // namespace corvalind::server
