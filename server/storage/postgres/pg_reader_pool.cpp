#include "server/storage/postgres/pg_reader_pool.h"

#include "server/storage/postgres/pg_database.h"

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

void PgReaderPool::enter()
{
    if (!threadConnection) {
        std::unique_ptr<PgDatabase> opened = m_connect();
        QMutexLocker lock(&m_mutex);
        m_connections.push_back(std::move(opened));
        threadConnection = m_connections.back().get();
    }
    try {
        threadConnection->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    } catch (...) {
        // A connection that broke meanwhile fails this work only: the next one opens another.
        forget(threadConnection);
        threadConnection = nullptr;
        throw;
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
