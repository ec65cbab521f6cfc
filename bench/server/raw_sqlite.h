#pragma once

#include "server/storage/sqlite.h"
#include "server/storage/wal_checkpointer.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace corvalind::bench {

// The references of the server benchmark: the statements the server ran, run again on raw SQLite.

// A connection of our own to the server's store file, set up as the server sets up its connections of that kind;
// throws std::runtime_error when it cannot be opened.
sqlite3 *openLikeServer(const std::string &file, server::SqliteDatabase::Mode mode);

// The writing connection of a reference, set up as the server's writer is: its settings, and its log copied back
// into the store file on a thread of its own (server::WalCheckpointer), so that a reference's commit costs what the
// server's does. Throws std::runtime_error when it cannot be opened.
class RawWriter
{
public:
    explicit RawWriter(const std::string &file);
    ~RawWriter();
    RawWriter(const RawWriter &) = delete;
    RawWriter &operator=(const RawWriter &) = delete;

    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db;
    std::unique_ptr<server::WalCheckpointer> m_checkpointer;
};

// Prepares each statement on `db`; throws std::runtime_error when one does not prepare.
std::vector<sqlite3_stmt *> prepareAll(sqlite3 *db, const std::vector<std::string> &statements);

// Steps every statement to its end and reads every column, as the server reads the rows it answers with; the
// bytes read.
qint64 replay(const std::vector<sqlite3_stmt *> &statements);

// One value of the VALUES list of an expanded INSERT (as sqlite3_expanded_sql writes them): a quoted text, NULL
// or a number.
struct Literal
{
    enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
    std::string text;
};

// The values of "INSERT … VALUES (v1, v2, …)" from the '(' at `open` on, in order; none when the list cannot be
// read.
std::vector<Literal> literalsOf(const std::string &insert, std::size_t open);

// A create the way the server stored one: its INSERT, as it ran (values expanded), prepared with placeholders and
// run with the same values bound, each time under a new id (the first value), as a transaction of its own.
class RawInsert
{
public:
    // `idPrefix` keeps the ids of two writers on one table apart. error() tells why when the INSERT was unusable.
    RawInsert(sqlite3 *db, const std::string &expandedInsert, std::string idPrefix);
    ~RawInsert();
    RawInsert(const RawInsert &) = delete;
    RawInsert &operator=(const RawInsert &) = delete;

    const std::string &error() const { return m_error; }
    // One create; false (and error()) when a step failed.
    bool run();

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    std::vector<Literal> m_values;
    std::string m_prefix;
    qint64 m_count = 0;
    std::string m_error;
};

// The statements the server ran for one request, as they ran (values written in, its own BEGIN and COMMIT among
// them), each prepared once and run in their order. The rows a run inserted can be taken out again, so the very
// same statements run again on the very same ids.
class StatementScript
{
public:
    // Throws std::runtime_error when a statement does not prepare.
    StatementScript(sqlite3 *db, const std::vector<std::string> &statements);
    ~StatementScript();
    StatementScript(const StatementScript &) = delete;
    StatementScript &operator=(const StatementScript &) = delete;

    // Every statement to its end, every column read; false (and error()) when one failed, whose open transaction
    // is rolled back.
    bool run();
    // Deletes the rows the last run inserted, by their row ids, in one transaction of its own; false (and error())
    // when that failed.
    bool undo();
    const std::string &error() const { return m_error; }

private:
    bool failed();

    sqlite3 *m_db;
    std::vector<sqlite3_stmt *> m_statements;
    std::vector<sqlite3_stmt *> m_deletes; // per statement: the delete by row id of its table's rows, for INSERTs
    std::vector<std::pair<sqlite3_stmt *, sqlite3_int64>> m_inserted;
    std::string m_error;
};

} // namespace corvalind::bench
