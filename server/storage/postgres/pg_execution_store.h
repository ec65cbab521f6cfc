#pragma once

#include "server/functions/execution_store.h"

namespace corvalind::server {

class PgDatabase;

// Executions in the PostgreSQL database servers share. Each row names the server that runs it by its connection
// (backend process and start time), so a server starting up fails only the runs whose server is gone, never those
// another server is running right now.
class PgExecutionStore final : public ExecutionStore
{
public:
    explicit PgExecutionStore(PgDatabase &db);

    void createTables() override;
    void failInterrupted(const QString &reason) override;
    void insert(const QString &userId, const Json &execution) override;
    void update(const Json &execution) override;
    std::optional<StoredExecution> find(const QString &functionId, const QString &executionId) const override;
    qint64 guestExecutionCount() const override;

private:
    QString runner();

    PgDatabase &m_db;
    QString m_runner; // read at the first write
};

} // namespace corvalind::server
