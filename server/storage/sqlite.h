#pragma once

#include "server/storage/after_commit.h"
#include "server/storage/transaction_depth.h"

#include <QByteArray>
#include <QString>

#include <atomic>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvalind::server {

class WalCheckpointer;

// A value bound into or read from SQL. Everything that comes from a request travels as one of these,
// never as SQL text.
// QByteArray binds as a blob; std::string is text already in UTF-8 (bound without a conversion).
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray, std::string>;

class SqliteError : public std::runtime_error
{
public:
    SqliteError(int code, const std::string &message)
        : std::runtime_error(message)
        , m_code(code)
    { }
    int code() const { return m_code; }
    bool isConstraint() const;
    bool isUniqueViolation() const;

private:
    int m_code;
};

// A prepared statement. One taken from a connection's cache goes back to it (reset, bindings cleared) when
// destroyed instead of being compiled again for the next request.
class Statement
{
public:
    Statement(sqlite3 *db, std::string_view sql);
    Statement(sqlite3 *db, sqlite3_stmt *cached, bool *busy);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const SqlValue &value); // 1-based
    Statement &bindAll(const std::vector<SqlValue> &values, int first = 1);
    // As bindAll(), but SQLite reads texts and blobs where they are instead of copying them: the values must
    // outlive this statement's run. For writes of thousands of rows, where the copies add up.
    Statement &bindAllBorrowed(const std::vector<SqlValue> &values);

    bool step(); // true while a row is available
    void run(); // steps to completion

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The column's UTF-8 text as SQLite holds it: valid until the next step. A null has no text (data() is null; an
    // empty text has one).
    std::string_view utf8(int column) const;
    // The column's text, integer or real, or none for a null: its null state and its value from one look-up of the
    // column, where asking each costs one. A text is valid until the next step.
    std::optional<std::string_view> textOrNull(int column) const
    {
        // Made here from what utf8() answers in registers: an optional text made in the call would come back
        // through memory, and reading it right after it was written stalls on every column.
        const std::string_view text = utf8(column);
        return text.data() ? std::optional<std::string_view>(text) : std::nullopt;
    }
    std::optional<qint64> integerOrNull(int column) const;
    std::optional<double> realOrNull(int column) const;
    QByteArray blob(int column) const;
    SqlValue value(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool *m_busy = nullptr; // the cache entry's flag for a cached statement
    bool m_started = false;
    // The connection belongs to one thread (it goes without SQLite's lock): a column's value may be read without
    // the statement holding that lock, which a value converted to the type asked for would need.
    bool m_unshared = false;
};

// Sees every statement as it starts running, with its values written in; lets a benchmark replay on raw
// SQLite exactly what the server ran. Set it before the server runs; no observer costs one load per statement.
using StatementObserver = std::function<void(const std::string &sql)>;
void setStatementObserver(StatementObserver observer);

// Whose turn it is to write the store file, among the connections that write it from different threads: SQLite
// lets one write at a time, and a connection that finds the file locked would sleep in its busy handler and may
// miss the gaps between another's transactions. A connection that writes in many short transactions takes its
// turn behind the others waiting (`yielding`), so they wait for one of its transactions at most. A work that keeps
// its one transaction for its whole run (a restore) holds the turn for long: the connections that do not yield
// (the event loop's) are refused then instead of standing still until it ends.
class WriteTurn
{
public:
    // Waits for the turn; throws ApiError::storeBusy() for a connection that does not yield while the turn is held
    // for long, also one that was waiting when it came to be.
    void take(bool yielding);
    // The holder keeps the turn for long, until it gives it back.
    void holdLong();
    void give();

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_held = false;
    bool m_long = false;
    int m_waiting = 0; // connections waiting that do not yield
};

// One connection to the store file in WAL mode with synchronous=NORMAL: a committed transaction
// survives a killed process. All writes go through transaction(). A connection is used by one thread at a
// time; its compiled statements are kept and reused.
class SqliteDatabase
{
public:
    enum class Mode { Writer, Reader };
    explicit SqliteDatabase(const QString &path, Mode mode = Mode::Writer);
    // A second writing connection to `first`'s file, for work off `first`'s thread. The two take turns (this one
    // yields to `first`) and count their commits together, so whatever is kept per commit sees the writes of both.
    // The row-change listeners stay `first`'s own: this one writes documents only. It belongs to one thread and,
    // like a reader, goes without SQLite's lock around every call.
    static std::unique_ptr<SqliteDatabase> beside(SqliteDatabase &first);
    // From now on the log is copied back into the store file on a thread of its own instead of in the commit that
    // fills it (see WalCheckpointer). For the server's writer, whose commits are answered to waiting clients.
    void checkpointAside();
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    void exec(std::string_view sql);
    void exec(const char *sql) { exec(std::string_view(sql)); }
    Statement prepare(std::string_view sql) const;
    Statement prepare(const QString &sql) const { return prepare(std::string_view(sql.toUtf8().toStdString())); }
    Statement prepare(const char *sql) const { return prepare(std::string_view(sql)); }
    qint64 lastInsertRowId() const;
    int changes() const;

    // Runs work inside BEGIN IMMEDIATE … COMMIT; an exception rolls everything back and travels on.
    // Nested calls join the outer transaction.
    template <typename Work>
    decltype(auto) transaction(Work &&work)
    {
        if (m_depth > 0) {
            Depth guard(m_depth);
            return work();
        }
        // The work registered to follow the commit runs once the turn to write is given back: it may write again.
        if constexpr (std::is_void_v<decltype(work())>) {
            outermost(work);
            runAfterCommit();
        } else {
            auto result = outermost(work);
            runAfterCommit();
            return result;
        }
    }
    // Runs one statement that writes to its end as a transaction of its own, or within the transaction open here as
    // transaction() would. Alone it goes without BEGIN and COMMIT: a write takes its lock as it starts, as BEGIN
    // IMMEDIATE does, and SQLite commits it as it ends. It keeps no statement journal either, which a statement with
    // triggers needs inside an explicit transaction to undo itself alone (and whose savepoint has a search index
    // write its pending terms at the statement's end). Commits are counted and the work registered to follow them
    // runs as transaction() does it.
    void runAlone(Statement &statement);
    // Runs once the outermost transaction running now has committed, in the order registered; dropped when it
    // rolls back. Outside a transaction it runs at once. A callback that throws is logged and does not keep the
    // others from running (the data is committed either way).
    void afterCommit(std::function<void()> callback);
    // The outermost transaction running here keeps the turn to write for long (see WriteTurn): until it ends, the
    // writes of the connection beside this one that does not yield are refused at once instead of waiting for it.
    void holdTurnLong();

    // The PRAGMA statements a connection of the mode runs when it opens, in that order (a benchmark's raw
    // connection runs the writer's to do the same work as the server).
    static std::vector<const char *> settings(Mode mode);

    sqlite3 *handle() const { return m_db; }
    bool inTransaction() const;
    // How many transactions this connection committed. Read from any thread: a reader that takes it before its
    // read transaction starts sees at least every write counted up to then.
    quint64 commits() const { return m_commits->load(std::memory_order_acquire); }
    QString filePath() const;

    // Called with the table name of every row this connection inserts, updates or deletes (before the
    // commit: a listener that caches derived data drops it here and must not refill it inside a transaction).
    using ChangeListener = std::function<void(std::string_view table)>;
    void onRowChange(ChangeListener listener);

private:
    template <typename Work>
    decltype(auto) outermost(Work &work)
    {
        Turn turn(*this);
        prepare("BEGIN IMMEDIATE").run();
        try {
            Depth guard(m_depth);
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                commit();
            } else {
                auto result = work();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
    SqliteDatabase(const QString &path, Mode mode, bool ownThread);
    using Depth = TransactionDepth;
    // Holds the connection's turn to write for one outermost transaction.
    struct Turn
    {
        explicit Turn(SqliteDatabase &db)
            : turn(db.m_turn.get())
        {
            if (turn)
                turn->take(db.m_yields);
        }
        ~Turn()
        {
            if (turn)
                turn->give();
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        WriteTurn *turn;
    };
    void commit();
    // Counted once a commit is done: a reader that sees the new count reads the new state.
    void countCommit() { m_commits->fetch_add(1, std::memory_order_release); }
    void rollback() noexcept;
    void runAfterCommit() { m_afterCommit.run(); }
    static void rowChanged(void *self, int operation, const char *database, const char *table, long long row);

    struct CachedStatement
    {
        sqlite3_stmt *statement = nullptr;
        bool busy = false;
    };

    sqlite3 *m_db = nullptr;
    int m_depth = 0;
    std::shared_ptr<WriteTurn> m_turn; // a writer's, shared with the connection beside it
    bool m_yields = false;
    std::shared_ptr<std::atomic<quint64>> m_commits = std::make_shared<std::atomic<quint64>>(0);
    // Looked up by the text as given (no copy of it for a statement already compiled).
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    mutable std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>> m_statements;
    std::vector<ChangeListener> m_changeListeners;
    AfterCommit m_afterCommit;
    std::unique_ptr<WalCheckpointer> m_checkpointer;
};

// Unicode case folding as the comparisons of the query language need it ("Ä" and "ä" are equal).
QString foldCase(const QString &text);

} // namespace corvalind::server
