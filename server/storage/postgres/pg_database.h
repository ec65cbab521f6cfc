#pragma once

#include "server/storage/after_commit.h"
#include "server/storage/sqlite.h" // SqlValue: the same values bind into either store
#include "server/storage/transaction_depth.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;
class QSocketNotifier;

namespace corvalind::server {

// A failure PostgreSQL or libpq reported. The SQLSTATE tells the cause without reading the message; a failure
// that never reached the server (no connection) carries the connection class 08006.
class PgError : public std::runtime_error
{
public:
    PgError(std::string sqlState, const std::string &message)
        : std::runtime_error(message)
        , m_sqlState(std::move(sqlState))
    { }
    const std::string &sqlState() const { return m_sqlState; }
    bool isUniqueViolation() const { return m_sqlState == "23505"; }
    // Another transaction's writes made this one impossible to order: the whole transaction may be run again.
    bool isSerializationFailure() const { return m_sqlState == "40001"; }
    // Cancelled, by the statement timeout among others.
    bool isCancelled() const { return m_sqlState == "57014"; }
    // A lock not granted within the transaction's lock timeout.
    bool isLockTimeout() const { return m_sqlState == "55P03"; }

private:
    std::string m_sqlState;
};

// The rows a statement returned, read by row and column (both 0-based). Values arrive in PostgreSQL's text form
// and are converted as they are read.
class PgResult
{
public:
    explicit PgResult(pg_result *result);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    int columns() const;
    // How many rows an INSERT, UPDATE or DELETE touched.
    qint64 affectedRows() const;
    // What the server called the command it ran ("COMMIT", "ROLLBACK", "INSERT 0 1").
    std::string_view commandTag() const;

    bool isNull(int row, int column) const;
    qint64 integer(int row, int column) const; // booleans read as 0 and 1
    double real(int row, int column) const;
    QString text(int row, int column) const;
    std::string_view utf8(int row, int column) const; // valid while this result lives
    QByteArray blob(int row, int column) const; // a bytea column's bytes
    // Whether the column is json or jsonb: PostgreSQL writes its text in a form of its own.
    bool isJson(int column) const;
    // The column as its type says: integers and booleans as qint64, floating point as double, bytea as
    // QByteArray, NULL as monostate, anything else as its text.
    SqlValue value(int row, int column) const;

private:
    pg_result *m_result = nullptr;
};

// One row of a result, read by column as the stores' shared row readers read a row of either database.
struct PgResultRow
{
    const PgResult &result;
    int row;

    QString text(int column) const { return result.text(row, column); }
    qint64 integer(int column) const { return result.integer(row, column); }
};

// What `read` makes of the result's first row; none without rows.
template <typename Read>
auto firstResultRow(const PgResult &rows, Read read) -> std::optional<decltype(read(PgResultRow{rows, 0}))>
{
    if (rows.rows() == 0)
        return std::nullopt;
    return read(PgResultRow{rows, 0});
}

// What `read` makes of each row of the result, in order.
template <typename Read>
auto resultRows(const PgResult &rows, Read read) -> std::vector<decltype(read(PgResultRow{rows, 0}))>
{
    std::vector<decltype(read(PgResultRow{rows, 0}))> result;
    result.reserve(std::size_t(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row)
        result.push_back(read(PgResultRow{rows, row}));
    return result;
}

struct PgNotification
{
    QString channel;
    QString payload;
};

struct PgOptions
{
    // Every statement of the connection ends after this long: a lock or a query that never ends cannot hold a
    // request forever.
    int statementTimeoutMs = 30000;
    int connectTimeoutSeconds = 10;

    // For a connection the event loop opens itself: it waits while the connection opens, so a host that does not
    // answer may hold it for two seconds, not ten.
    static PgOptions forEventLoop()
    {
        PgOptions options;
        options.connectTimeoutSeconds = 2;
        return options;
    }
};

// One connection to a PostgreSQL database, opened from a postgresql:// URI. Every value travels as a parameter,
// never as SQL text; each statement text is prepared once per connection and reused. All writes that belong
// together go through transaction(). A connection is used by one thread at a time.
class PgDatabase
{
public:
    explicit PgDatabase(const QString &uri, const PgOptions &options = {});
    ~PgDatabase();
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;

    // Fixed text without values, possibly several statements (a schema).
    void exec(std::string_view sql);
    PgResult query(std::string_view sql, const std::vector<SqlValue> &values = {});
    // As query(), but planned for these values each time instead of prepared once: a prepared statement moves to a
    // plan made without its values, where a search text's needle may match few rows or most and the best plan
    // differs (read an index in page order, or the trigram index's candidates).
    PgResult queryPlannedForValues(std::string_view sql, const std::vector<SqlValue> &values);

    // Runs work inside BEGIN … COMMIT; an exception rolls everything back and travels on. Nested calls join the
    // outer transaction. A statement that failed inside leaves PostgreSQL's transaction unusable: when the work
    // swallowed such a failure, the commit throws instead of reporting the rollback PostgreSQL made as success.
    template <typename Work>
    decltype(auto) transaction(Work &&work)
    {
        if (m_depth > 0) {
            Depth guard(m_depth);
            return work();
        }
        begin();
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                joined(work);
                commit();
            } else {
                auto result = joined(work);
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
    bool inTransaction() const { return m_depth > 0; }
    // Takes the advisory lock `key` until the outermost transaction running now ends, by commit or rollback: work
    // that joins a caller's transaction stays alone until what it changed is there for the others. Waits as
    // PgAdvisoryLock does; outside a transaction there is nothing to hold it to (std::logic_error).
    void lockUntilTransactionEnds(qint64 key);

    // Runs once the outermost transaction running now has committed, in the order registered; dropped when it
    // rolls back. Outside a transaction there is nothing to wait for: it runs at once. A callback that throws is
    // logged and does not keep the others from running (the data is committed either way).
    void afterCommit(std::function<void()> callback);

    // LISTEN on the channel (at most 63 bytes, PostgreSQL's limit for a name). Notifications are read by a
    // PgNotifier on this connection.
    void listen(const QString &channel);
    // NOTIFY through pg_notify: inside a transaction it is sent when the transaction commits, and never when it
    // rolls back; listeners receive the notifications of different transactions in commit order. PostgreSQL
    // sends a channel's identical payloads of one transaction once.
    void notify(const QString &channel, const QString &payload);
    // The notifications that arrived on this connection so far, oldest first.
    std::vector<PgNotification> takeNotifications();

    // The URI as given, with any password replaced: for messages and logs.
    QString redactedUri() const { return m_redactedUri; }
    static QString redactUri(const QString &uri);

    pg_conn *handle() const { return m_connection; }
    // Whether the connection still stands: false once PostgreSQL or the network ended it (a restart, a terminated
    // backend), after which every statement on it fails.
    bool isOpen() const;

private:
    friend class PgNotifier;
    using Depth = TransactionDepth;
    template <typename Work>
    decltype(auto) joined(Work &work)
    {
        Depth guard(m_depth);
        return work();
    }
    void begin();
    void commit();
    void rollback() noexcept;
    void runAfterCommit();
    const std::string &preparedName(std::string_view sql);
    PgResult checked(pg_result *result, std::string_view sql);
    [[noreturn]] void failConnection(const char *what) const;
    void noteNotifications();

    pg_conn *m_connection = nullptr;
    QString m_redactedUri;
    int m_depth = 0;
    AfterCommit m_afterCommit;
    // The prepared statements by their text; the value is the name PostgreSQL knows each by.
    std::unordered_map<std::string, std::string> m_prepared;
    std::function<void()> m_notificationsArrived; // set by the PgNotifier watching this connection
};

// Holds a session-wide advisory lock of the database for its lifetime: work that must run once while other
// servers share the database (a schema change) waits here until the holder is done. The wait is bounded by the
// connection's statement timeout (PgError, isCancelled()).
class PgAdvisoryLock
{
public:
    PgAdvisoryLock(PgDatabase &database, qint64 key);
    ~PgAdvisoryLock();
    PgAdvisoryLock(const PgAdvisoryLock &) = delete;
    PgAdvisoryLock &operator=(const PgAdvisoryLock &) = delete;

private:
    PgDatabase &m_database;
    qint64 m_key;
};

// Delivers the notifications of a connection that listens, on the thread this object lives in: those that arrive
// on the socket while the connection is idle, and those PostgreSQL sent along with the answer to a statement the
// connection ran meanwhile. One notifier per connection; it must not outlive the connection.
class PgNotifier : public QObject
{
    Q_OBJECT
public:
    explicit PgNotifier(PgDatabase &database, QObject *parent = nullptr);
    ~PgNotifier() override;

Q_SIGNALS:
    void notified(const QString &channel, const QString &payload);
    // The connection broke: nothing more arrives through this notifier. Whatever was sent meanwhile is lost to
    // it; a new connection has to listen again.
    void connectionLost();

private:
    void readSocket();
    void scheduleDelivery();
    void deliver();

    PgDatabase &m_database;
    QSocketNotifier *m_socket = nullptr;
    bool m_deliveryScheduled = false;
};

} // namespace corvalind::server
