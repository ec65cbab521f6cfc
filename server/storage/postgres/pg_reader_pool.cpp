#include "server/storage/postgres/pg_reader_pool.h"

#include <QtDebug>

#include <exception>

namespace corvalind::server {

namespace {

// Each worker thread belongs to one pool: its connection is bound at its first work and kept.
thread_local PgDatabase *threadConnection = nullptr;
thread_local PgDatabase *threadReader = nullptr;

} // namespace

PgReaderPool::PgReaderPool(PgConnector connect, int size, QObject *parent)
    : WorkerThreads(size, parent)
    , m_connect(std::move(connect))
{ }

PgReaderPool::~PgReaderPool() { waitForDone(); }

PgDatabase *PgReaderPool::current() { return threadReader; }

PgDatabase &PgReaderPool::threadOwn()
{
    if (!threadConnection) {
        std::unique_ptr<PgDatabase> opened;
        try {
            opened = m_connect();
        } catch (const PgError &error) {
            qWarning("corvalind-server: a reader finds no connection: %s", error.what());
            throw ApiError::databaseAway();
        }
        QMutexLocker lock(&m_mutex);
        m_connections.push_back(std::move(opened));
        threadConnection = m_connections.back().get();
    }
    return *threadConnection;
}

void PgReaderPool::enter()
{
    // A connection kept from earlier work may have been ended meanwhile; nothing of this work ran on it yet, so it
    // begins once more on a new one. A new one that fails at once means the database is away.
    const bool kept = threadConnection != nullptr;
    for (bool again = kept;; again = false) {
        try {
            threadOwn().exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            break;
        } catch (const PgError &) {
            const bool broken = !threadConnection->isOpen();
            forget(threadConnection);
            threadConnection = nullptr;
            if (!broken)
                throw;
            if (!again)
                throw ApiError::databaseAway();
        }
    }
    threadReader = threadConnection;
}

void PgReaderPool::leave()
{
    threadReader = nullptr;
    // Nothing was written: ending the snapshot either way costs the same, and also ends one a failed read spoiled.
    try {
        threadConnection->exec("ROLLBACK");
    } catch (const std::exception &error) {
        // Runs as the work unwinds, where nothing may throw: a broken connection is replaced at the next work.
        qWarning("corvalind-server: a reader's connection is given up: %s", error.what());
        forget(threadConnection);
        threadConnection = nullptr;
    }
}

void PgReaderPool::forget(PgDatabase *connection)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_connections, [connection](const auto &kept) { return kept.get() == connection; });
}

} // namespace corvalind::server
