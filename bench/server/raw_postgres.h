#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

struct pg_conn;

namespace corvalind::bench {

// The references of the chain benchmark: the statements a server ran on PostgreSQL, as the database's own log
// names them, run again through libpq alone.

// One statement as the log shows it: its text and, for an extended-protocol one, its values in order (none for a
// NULL).
struct LoggedStatement
{
    std::string sql;
    std::vector<std::optional<std::string>> parameters;
    bool extended = false; // sent with parameters (Parse/Bind/Execute), not as a simple query
};

// The statements one backend process ran, in order, from a log written with `log_statement = all` and a
// `log_line_prefix` of "%p|": "LOG:  statement: …" and "LOG:  execute <name>: …" with the "DETAIL:  parameters:
// $1 = '…', $2 = NULL" line after it. Lines of other processes are skipped.
std::vector<LoggedStatement> statementsOfProcess(const QByteArray &log, const QByteArray &pid);

// Every backend process that wrote a statement line into `log`, in the order they first did.
std::vector<QByteArray> processesOf(const QByteArray &log);

// A libpq connection that runs a request's statements again: extended ones prepared once and executed with the
// same values, simple ones as they were, every row read to the end in text form, as a server reads its answers.
class RawPostgres
{
public:
    // Throws std::runtime_error when the connection or a statement's preparation fails.
    RawPostgres(const QByteArray &conninfo, std::vector<LoggedStatement> statements);
    ~RawPostgres();
    RawPostgres(const RawPostgres &) = delete;
    RawPostgres &operator=(const RawPostgres &) = delete;

    // Runs every statement once; the bytes the rows held. Throws std::runtime_error when one fails.
    qint64 replay();
    // From now on each replay puts a new value in place of `value` wherever a statement's values hold it: a
    // create's id, so that its INSERT can run again and again.
    void renameEachTime(std::string value) { m_renamed = std::move(value); }

private:
    pg_conn *m_connection = nullptr;
    std::vector<LoggedStatement> m_statements;
    std::vector<std::string> m_names; // the prepared name of each extended statement, empty for a simple one
    std::string m_renamed;
};

} // namespace corvalind::bench
