/*
 * Turns a PostgreSQL log back into the statements that a backend ran, and runs them again through
 * libpq. processesOf() finds the backends and statementsOfProcess() gathers the statements of one,
 * both splitting lines with logLineOf(). Such a list goes to RawPostgres, whose constructor
 * prepares the extended statements once and whose replay() runs the whole list in order on the
 * same connection. `m_names` runs parallel to `m_statements`, so an index means the same statement
 * in both.
 */
#include "raw_postgres.h"

#include <libpq-fe.h>

#include <QList>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace corvalind::bench {

namespace {

constexpr std::string_view kStatement = "LOG:  statement: ";
constexpr std::string_view kExecute = "LOG:  execute ";
constexpr std::string_view kParameters = "DETAIL:  parameters: ";

// A log line split at its prefix "<pid>|"; none for a continuation or a line without one.
struct LogLine
{
    QByteArray pid;
    std::string_view text;
};

// "4711|LOG:  statement: SELECT 1" gives the pid 4711 and the text from "LOG:" on. The text is a
// view into `line` and must not be used after it is gone.
std::optional<LogLine> logLineOf(const QByteArray &line)
{
    const qsizetype bar = line.indexOf('|');
    if (bar <= 0 || line.startsWith('\t'))
        return std::nullopt;
    const QByteArray pid = line.left(bar);
    // Keeps a line that merely contains a bar, such as "a|b", from passing for a prefixed one.
    if (!std::all_of(pid.cbegin(), pid.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return LogLine{pid, std::string_view(line.constData() + bar + 1, std::size_t(line.size() - bar - 1))};
}

// "$1 = 'a''b', $2 = NULL" → {"a'b", none}.
std::vector<std::optional<std::string>> parametersOf(std::string_view text)
{
    std::vector<std::optional<std::string>> values;
    std::size_t at = 0;
    while (at < text.size()) {
        // The number in front of " = " is not read: values are taken in the order they stand.
        const std::size_t equals = text.find(" = ", at);
        if (equals == std::string_view::npos)
            break;
        at = equals + 3;
        if (text.substr(at, 4) == "NULL") {
            values.emplace_back(std::nullopt);
            at += 4;
        } else if (at < text.size() && text[at] == '\'') {
            std::string value;
            // For 'a''b' this adds a, then one quote for the doubled pair, then b; the single
            // quote after it ends the value.
            for (++at; at < text.size(); ++at) {
                if (text[at] == '\'' && at + 1 < text.size() && text[at + 1] == '\'') {
                    value += '\'';
                    ++at;
                } else if (text[at] == '\'') {
                    ++at;
                    break;
                } else {
                    value += text[at];
                }
            }
            values.emplace_back(std::move(value));
        } else {
            // Skipping such a value would shift those after it to the wrong parameters, so it
            // throws.
            throw std::runtime_error("a logged value cannot be read: " + std::string(text.substr(at, 40)));
        }
        // Starts behind the value just read, so a "$" or " = " inside quotes is not taken for the
        // next parameter.
        at = text.find("$", at);
        if (at == std::string_view::npos)
            break;
    }
    return values;
}

[[noreturn]] void fail(pg_conn *connection, const std::string &what)
{
    throw std::runtime_error(what + ": " + PQerrorMessage(connection));
}

} // namespace

std::vector<LoggedStatement> statementsOfProcess(const QByteArray &log, const QByteArray &pid)
{
    std::vector<LoggedStatement> statements;
    // A statement's text and its values may go on over lines that start with a tab; they are read whole once the
    // next prefixed line begins.
    enum class Entry { Other, Statement, Parameters } entry = Entry::Other;
    std::string values;
    // An entry of parameters is opened only when there is a statement already, so back() exists
    // here.
    const auto endEntry = [&] {
        if (entry == Entry::Parameters)
            statements.back().parameters = parametersOf(values);
        entry = Entry::Other;
    };
    for (const QByteArray &line : log.split('\n')) {
        const std::optional<LogLine> parsed = logLineOf(line);
        if (!parsed) {
            // The tab gives way to the line break that was in the statement: "SELECT 1" followed
            // by a tab and "FROM t" becomes two lines of one text.
            const std::string more = '\n' + line.mid(1).toStdString();
            if (entry == Entry::Statement && line.startsWith('\t'))
                statements.back().sql += more;
            else if (entry == Entry::Parameters && line.startsWith('\t'))
                values += more;
            continue;
        }
        // Must come before the pid is compared: a line of another process also ends the entry, or
        // that process's continuation lines would be added to ours.
        endEntry();
        if (parsed->pid != pid)
            continue;
        const std::string_view text = parsed->text;
        if (text.starts_with(kStatement)) {
            statements.push_back({std::string(text.substr(kStatement.size())), {}, false});
            entry = Entry::Statement;
        } else if (text.starts_with(kExecute)) {
            // The search begins behind kExecute, which has a ": " of its own. "LOG:  execute
            // <unnamed>: SELECT $1" leaves "SELECT $1".
            const std::size_t colon = text.find(": ", kExecute.size());
            if (colon == std::string_view::npos)
                continue;
            statements.push_back({std::string(text.substr(colon + 2)), {}, true});
            entry = Entry::Statement;
        } else if (text.starts_with(kParameters) && !statements.empty()) {
            values = std::string(text.substr(kParameters.size()));
            entry = Entry::Parameters;
        }
    }
    // The last entry has no prefixed line after it that would end it.
    endEntry();
    return statements;
}

std::vector<QByteArray> processesOf(const QByteArray &log)
{
    std::vector<QByteArray> seen;
    for (const QByteArray &line : log.split('\n')) {
        const std::optional<LogLine> parsed = logLineOf(line);
        if (parsed && (parsed->text.starts_with(kStatement) || parsed->text.starts_with(kExecute)) &&
            std::find(seen.begin(), seen.end(), parsed->pid) == seen.end())
            seen.push_back(parsed->pid);
    }
    return seen;
}

RawPostgres::RawPostgres(const QByteArray &conninfo, std::vector<LoggedStatement> statements)
    : m_connection(PQconnectdb(conninfo.constData()))
    , m_statements(std::move(statements))
{
    if (PQstatus(m_connection) != CONNECTION_OK) {
        // Copied before PQfinish(), which frees the message with the connection. The connection is
        // closed by hand because the destructor does not run when a constructor throws.
        const std::string why = PQerrorMessage(m_connection);
        PQfinish(m_connection);
        throw std::runtime_error("no connection for the reference: " + why);
    }
    for (std::size_t i = 0; i < m_statements.size(); ++i) {
        const LoggedStatement &statement = m_statements[i];
        // Simple statements get an empty name rather than none, to keep the indexes in step:
        // "replay0", "", "replay2".
        m_names.emplace_back(statement.extended ? "replay" + std::to_string(i) : std::string());
        if (!statement.extended)
            continue;
        // With no types given, the server infers those of the parameters from the statement.
        PGresult *prepared = PQprepare(m_connection, m_names.back().c_str(), statement.sql.c_str(),
                                       int(statement.parameters.size()), nullptr);
        const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        PQclear(prepared);
        if (!ok) {
            const std::string why = PQerrorMessage(m_connection);
            PQfinish(m_connection);
            throw std::runtime_error("a statement of the server does not prepare: " + why + statement.sql);
        }
    }
}

RawPostgres::~RawPostgres() { PQfinish(m_connection); }

qint64 RawPostgres::replay()
{
    // Numbered across every reference of the program, so that connections replaying side by side never collide.
    static std::atomic<qint64> replays = 0;
    // One value for the whole replay, so statements that share the id still agree: "note" becomes
    // "note-1" in one replay and "note-2" in the next.
    const std::string fresh = m_renamed + "-" + std::to_string(++replays);
    qint64 bytes = 0;
    std::vector<const char *> values;
    for (std::size_t i = 0; i < m_statements.size(); ++i) {
        const LoggedStatement &statement = m_statements[i];
        PGresult *result = nullptr;
        if (statement.extended) {
            // Holds bare pointers into the statement's parameters and `fresh`, which both outlive
            // the call; a null pointer stands for NULL. Only a value equal to `m_renamed` as a
            // whole is replaced, not one that merely contains it, nor the text of a simple
            // statement.
            values.clear();
            for (const std::optional<std::string> &value : statement.parameters)
                values.push_back(!value ? nullptr
                                        : (!m_renamed.empty() && *value == m_renamed ? fresh.c_str() : value->c_str()));
            result = PQexecPrepared(m_connection, m_names[i].c_str(), int(values.size()), values.data(), nullptr,
                                    nullptr, 0);
        } else {
            result = PQexec(m_connection, statement.sql.c_str());
        }
        // Statements that return rows end in PGRES_TUPLES_OK even with no row, the others in
        // PGRES_COMMAND_OK.
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            // The error text belongs to the connection, so fail() can still read it after the
            // result is cleared.
            PQclear(result);
            fail(m_connection, "a statement of the server failed in the replay: " + statement.sql);
        }
        // A value counts its length plus one and a NULL counts nothing: a row of "abc", NULL and
        // an empty string adds 4 + 0 + 1 = 5.
        for (int row = 0; row < PQntuples(result); ++row)
            for (int column = 0; column < PQnfields(result); ++column)
                bytes += PQgetlength(result, row, column) + (PQgetisnull(result, row, column) ? 0 : 1);
        PQclear(result);
    }
    return bytes;
}

} // namespace corvalind::bench
