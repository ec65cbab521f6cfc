/*
 * Keeps function executions in one PostgreSQL table, each as a JSON document beside the columns
 * that queries filter on. An insert stamps the row with the identity of the connection that wrote
 * it, and later updates leave that stamp alone. At recovery the stamps are compared with the
 * connections now alive, and unfinished rows whose connection is gone are rewritten as
 * interrupted. The tables must exist before any other call.
 */
#include "server/storage/postgres/pg_execution_store.h"

#include "server/storage/postgres/pg_database.h"

namespace corvalind::server {

namespace {

// The advisory lock the table is made under ("cvexec" in ASCII): servers that start together make it once.
constexpr qint64 kExecutionSchemaLock = 0x637665'786563;

// The partial index covers only rows still waiting or processing, so the search for interrupted
// runs stays small however many finished ones pile up.
constexpr std::string_view kExecutionSchema = R"(
CREATE TABLE IF NOT EXISTS executions (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id text COLLATE "C" NOT NULL UNIQUE, function_id text COLLATE "C" NOT NULL, user_id text COLLATE "C" NOT NULL,
  status text NOT NULL, document text NOT NULL, runner text NOT NULL);
CREATE INDEX IF NOT EXISTS executions_by_user ON executions (user_id, seq);
CREATE INDEX IF NOT EXISTS executions_unfinished ON executions (status) WHERE status IN ('waiting', 'processing');
)";

// A connection as every server sees it in pg_stat_activity; a process number alone comes back after a restart.
constexpr std::string_view kRunnerOfConnection =
    "pid || ':' || extract(epoch FROM backend_start)::text FROM pg_stat_activity";

} // namespace

PgExecutionStore::PgExecutionStore(PgDatabase &db)
    : m_db(db)
{ }

void PgExecutionStore::createTables()
{
    m_db.transaction([&] {
        // Taken before the CREATE statements, since IF NOT EXISTS alone can still fail when two
        // sessions create the same table at once.
        m_db.lockUntilTransactionEnds(kExecutionSchemaLock);
        m_db.exec(kExecutionSchema);
    });
}

// Asks the server for this connection's own process number and start time once, then answers from
// m_runner. The text must be built by the same expression failInterrupted() compares with, or live
// runs would look abandoned.
QString PgExecutionStore::runner()
{
    if (m_runner.isEmpty())
        m_runner =
            m_db.query("SELECT " + std::string(kRunnerOfConnection) + " WHERE pid = pg_backend_pid()").text(0, 0);
    return m_runner;
}

void PgExecutionStore::failInterrupted(const QString &reason)
{
    m_db.transaction([&] {
        // The IS NOT NULL matters: a single null in the subquery would keep NOT IN from ever being
        // true, and no row would be found. FOR UPDATE holds the rows until their new state is
        // written in this transaction.
        const PgResult rows = m_db.query(
            "SELECT document FROM executions WHERE status IN ('waiting', 'processing') AND runner NOT IN (SELECT " +
            std::string(kRunnerOfConnection) + " WHERE backend_start IS NOT NULL) FOR UPDATE");
        for (int row = 0; row < rows.rows(); ++row)
            update(interrupted(parseJson(rows.text(row, 0)), reason));
    });
}

// The insert and the trimming of guest rows, those with an empty user id, commit together. OFFSET
// picks the newest row that is one too many: keeping 3 of seq 9, 8, 6, 4, 2 finds 4, so 4 and 2
// go. With too few rows the subquery is null and nothing is deleted.
void PgExecutionStore::insert(const QString &userId, const Json &execution)
{
    m_db.transaction([&] {
        m_db.query("INSERT INTO executions (id, function_id, user_id, status, document, runner) "
                   "VALUES ($1, $2, $3, $4, $5, $6)",
                   {jsonString(execution, "$id"), jsonString(execution, "functionId"), userId,
                    jsonString(execution, "status"), dumpJsonString(execution), runner()});
        // Nobody reads a guest's execution back: only the newest few are kept, however many guests call.
        if (userId.isEmpty())
            m_db.query("DELETE FROM executions WHERE user_id = '' AND seq <= (SELECT seq FROM executions "
                       "WHERE user_id = '' ORDER BY seq DESC LIMIT 1 OFFSET $1)",
                       {qint64(kKeptGuestExecutions)});
    });
}

void PgExecutionStore::update(const Json &execution)
{
    // The status is written both as a column and inside the document, so the two must change
    // together. An unknown id matches no row and raises no error.
    m_db.query("UPDATE executions SET status = $1, document = $2 WHERE id = $3",
               {jsonString(execution, "status"), dumpJsonString(execution), jsonString(execution, "$id")});
}

std::optional<StoredExecution> PgExecutionStore::find(const QString &functionId, const QString &executionId) const
{
    // An execution asked for under another function's id counts as not found.
    const PgResult row = m_db.query("SELECT user_id, document FROM executions WHERE id = $1 AND function_id = $2",
                                    {executionId, functionId});
    if (row.rows() == 0)
        return std::nullopt;
    return StoredExecution{row.text(0, 0), parseJson(row.text(0, 1))};
}

qint64 PgExecutionStore::guestExecutionCount() const
{
    return m_db.query("SELECT count(*) FROM executions WHERE user_id = ''").integer(0, 0);
}

} // namespace corvalind::server
