#pragma once

#include "server/functions/execution_store.h"
#include "server/services/attempt_limiter.h"
#include "server/storage/account_store.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace corvalind::server {

class ApiError;
class PgDatabase;

// The PostgreSQL database the servers of a chain share, as this server's event loop reaches it: one connection
// (PgDatabase serves one thread at a time) for the accounts, the attempt limiters and the executions. The change
// relay keeps connections of its own.
//
// A connection that breaks is opened again at the next use, at most once a second; until it is open again, what
// needs it fails with ApiError 503. The parts made on it (account store, limiters, execution store) are made again
// on the new connection. Start-up makes the shared tables once, under their advisory locks.
class SharedDatabase
{
public:
    static constexpr std::chrono::milliseconds kReopenInterval{1000};

    // Opens the connection and makes the tables; throws PgError (its message names the database without any
    // password) when it cannot be reached.
    explicit SharedDatabase(QString uri);
    ~SharedDatabase();
    SharedDatabase(const SharedDatabase &) = delete;
    SharedDatabase &operator=(const SharedDatabase &) = delete;

    const QString &uri() const { return m_uri; }
    // What a request that needed the database gets while it is away (503).
    static ApiError awayError();

    std::unique_ptr<AccountStore> accountStore();
    AttemptLimiterFactory limiters();
    std::unique_ptr<ExecutionStore> executionStore();

    // The open connection, opened again first if it broke; throws ApiError 503 while it cannot be.
    std::shared_ptr<PgDatabase> connection();
    // Whether the database answers now; a broken connection is opened again to find out.
    bool reachable();

    // Whether work may run a second time when the connection broke under it.
    enum class Retry { Never, OnNewConnection };
    // Runs work and turns a failure of a connection that broke meanwhile into ApiError 503, unless `retry` lets it
    // run again on a new connection and that works; other failures travel on as they are.
    void guarded(const std::function<void()> &work, Retry retry);
    // Counts the failures for want of the connection: an answer given while it moved may rest on a read that found
    // nothing because the database was away.
    quint64 losses() const { return m_losses; }

private:
    bool lost() const;
    void reopen();
    [[noreturn]] void unavailable();

    QString m_uri;
    std::shared_ptr<PgDatabase> m_connection;
    std::chrono::steady_clock::time_point m_lastOpening; // of the last try to open it again
    quint64 m_losses = 0;
};

} // namespace corvalind::server
