#include "server/functions/execution_store.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"

namespace corvalind::server {

void ExecutionStore::createTables()
{
    m_db.exec("CREATE TABLE IF NOT EXISTS executions (id TEXT PRIMARY KEY, function_id TEXT NOT NULL, "
              "user_id TEXT NOT NULL, status TEXT NOT NULL, document TEXT NOT NULL)");
    m_db.exec("CREATE INDEX IF NOT EXISTS executions_by_user ON executions (user_id)");
}

void ExecutionStore::failInterrupted(const QString &reason)
{
    m_db.transaction([&] {
        std::vector<Json> interrupted;
        auto rows = m_db.prepare("SELECT document FROM executions WHERE status IN ('waiting', 'processing')");
        while (rows.step())
            interrupted.push_back(parseJson(rows.text(0)));
        for (Json &execution : interrupted) {
            execution["status"] = "failed";
            execution["responseStatusCode"] = 500;
            execution["errors"] = reason.toStdString();
            execution["$updatedAt"] = toBackendTimestamp(Clock::nowUtc()).toStdString();
            update(execution);
        }
    });
}

void ExecutionStore::insert(const QString &userId, const Json &execution)
{
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO executions (id, function_id, user_id, status, document) VALUES (?, ?, ?, ?, ?)")
            .bind(1, jsonString(execution, "$id"))
            .bind(2, jsonString(execution, "functionId"))
            .bind(3, userId)
            .bind(4, jsonString(execution, "status"))
            .bind(5, dumpJsonString(execution))
            .run();
        // Nobody reads a guest's execution back: only the newest few are kept, however many guests call.
        if (userId.isEmpty())
            m_db.prepare("DELETE FROM executions WHERE user_id = '' AND rowid <= (SELECT rowid FROM executions "
                         "WHERE user_id = '' ORDER BY rowid DESC LIMIT 1 OFFSET ?)")
                .bind(1, qint64(keptGuestExecutions))
                .run();
    });
}

qint64 ExecutionStore::guestExecutionCount() const
{
    auto count = m_db.prepare("SELECT count(*) FROM executions WHERE user_id = ''");
    count.step();
    return count.integer(0);
}

void ExecutionStore::update(const Json &execution)
{
    m_db.transaction([&] {
        m_db.prepare("UPDATE executions SET status = ?, document = ? WHERE id = ?")
            .bind(1, jsonString(execution, "status"))
            .bind(2, dumpJsonString(execution))
            .bind(3, jsonString(execution, "$id"))
            .run();
    });
}

std::optional<StoredExecution> ExecutionStore::find(const QString &functionId, const QString &executionId) const
{
    auto row = m_db.prepare("SELECT user_id, document FROM executions WHERE id = ? AND function_id = ?");
    row.bind(1, executionId).bind(2, functionId);
    if (!row.step())
        return std::nullopt;
    return StoredExecution{row.text(0), parseJson(row.text(1))};
}

} // namespace corvalind::server
