/*
 * Keeps function executions in one SQLite table, each as its full JSON document beside the columns
 * the queries filter by. createTables() comes first, as the other statements need the table.
 * insert() writes the row and update() later replaces status and document together, so the column
 * matches the JSON; owner and function id stay as inserted.
 */
#include "server/functions/sqlite_execution_store.h"

namespace corvalind::server {

void SqliteExecutionStore::createTables()
{
    m_db.exec("CREATE TABLE IF NOT EXISTS executions (id TEXT PRIMARY KEY, function_id TEXT NOT NULL, "
              "user_id TEXT NOT NULL, status TEXT NOT NULL, document TEXT NOT NULL)");
    m_db.exec("CREATE INDEX IF NOT EXISTS executions_by_user ON executions (user_id)");
}

// Takes in every waiting or processing row, so it has to run before new work is inserted. The rows
// are gathered before the first update, so the query is not read while the status it filters on
// changes. update() opens a transaction inside this one, so transaction() must allow nesting.
void SqliteExecutionStore::failInterrupted(const QString &reason)
{
    m_db.transaction([&] {
        std::vector<Json> unfinished;
        auto rows = m_db.prepare("SELECT document FROM executions WHERE status IN ('waiting', 'processing')");
        while (rows.step())
            unfinished.push_back(parseJson(rows.text(0)));
        for (Json &execution : unfinished)
            update(interrupted(std::move(execution), reason));
    });
}

void SqliteExecutionStore::insert(const QString &userId, const Json &execution)
{
    // With a limit of 3 and guest rows at rowids 4, 6, 7 and 9, the offset finds 4 and the rows up
    // to it go, leaving 6, 7 and 9. With three or fewer the subquery is null and nothing is
    // deleted.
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
                .bind(1, qint64(kKeptGuestExecutions))
                .run();
    });
}

qint64 SqliteExecutionStore::guestExecutionCount() const
{
    auto count = m_db.prepare("SELECT count(*) FROM executions WHERE user_id = ''");
    count.step();
    return count.integer(0);
}

void SqliteExecutionStore::update(const Json &execution)
{
    m_db.transaction([&] {
        m_db.prepare("UPDATE executions SET status = ?, document = ? WHERE id = ?")
            .bind(1, jsonString(execution, "status"))
            .bind(2, dumpJsonString(execution))
            .bind(3, jsonString(execution, "$id"))
            .run();
    });
}

// Both ids must match, so an execution of another function is not found. The owner's id is
// returned beside the document and not checked here.
std::optional<StoredExecution> SqliteExecutionStore::find(const QString &functionId, const QString &executionId) const
{
    auto row = m_db.prepare("SELECT user_id, document FROM executions WHERE id = ? AND function_id = ?");
    row.bind(1, executionId).bind(2, functionId);
    if (!row.step())
        return std::nullopt;
    return StoredExecution{row.text(0), parseJson(row.text(1))};
}

} // namespace corvalind::server
