#pragma once

#include "server/functions/execution_store.h"
#include "server/services/attempt_limiter.h"
#include "server/storage/account_store.h"
#include "server/storage/document_storage.h"
#include "server/storage/file_store.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace corvalind::server {

class ApiError;
class PgDatabase;

// The PostgreSQL database the servers of a chain share, as this server's event loop reaches it: one connection
// (PgDatabase serves one thread at a time) for the documents, the accounts, the files' metadata, the attempt
// limiters and the executions, so that one transaction spans all of them (a new shop, its owner and its
// database). The change relay and the document readers keep connections of their own.
//
// A connection that breaks is opened again at the next use, at most once a second; until it is open again, what
// needs it fails with ApiError 503. The parts made on it (stores, limiters) are made again on the new
// connection. Never within a transaction: one that lost its connection has rolled back, and what it would go on
// writing on a new one would be committed without what came before, so it fails instead. Start-up makes the
// shared tables once, under their advisory locks.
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

    // The documents; their system tables are made. Readers open connections of their own.
    std::unique_ptr<DocumentStorage> documentStore(const ProjectSchema &schema);
    std::unique_ptr<AccountStore> accountStore();
    std::unique_ptr<FileStore> fileStore();
    AttemptLimiterFactory limiters();
    std::unique_ptr<ExecutionStore> executionStore();

    // The open connection, opened again first if it broke; throws ApiError 503 while it cannot be.
    std::shared_ptr<PgDatabase> connection();
    // Whether the database answers now; a broken connection is opened again to find out.
    bool reachable();
    // Whether a transaction runs on the connection now.
    bool inTransaction() const;

    // Whether work may run a second time when the connection broke under it.
    enum class Retry { Never, OnNewConnection };
    // Runs work and turns a failure of a connection that broke meanwhile into ApiError 503, unless `retry` lets it
    // run again on a new connection and that works (never inside a transaction); other failures travel on as they
    // are.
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
