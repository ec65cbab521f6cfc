/*
 * Feeds helper threads from one queue and ties the bulk writer's connection to its own thread. A
 * task is queued under the mutex, taken by a helper and run unlocked. enter() and leave() set the
 * thread-local pointer current() reads, so on other threads it stays null.
 */
#include "server/storage/bulk_writer.h"

#include <sqlite3.h>

namespace corvalind::server {

namespace {
thread_local SqliteDatabase *bulkConnection = nullptr;
} // namespace

BulkHelpers::BulkHelpers(std::size_t threads)
{
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

BulkHelpers::~BulkHelpers()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_handed.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void BulkHelpers::run(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_handed.notify_one();
}

void BulkHelpers::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_tasks.empty() && m_busy == 0; });
}

void BulkHelpers::work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_handed.wait(lock, [&] { return m_ending || !m_tasks.empty(); });
            // Past the wait, an empty queue means the end was asked for; tasks still queued then
            // run first.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // Counted under the lock that took the task, or waitForIdle() could see an empty queue
            // and nobody busy before it ran.
            ++m_busy;
        }
        task();
        task = nullptr; // what it held goes here, on this thread
        {
            const std::lock_guard lock(m_mutex);
            --m_busy;
        }
        m_idle.notify_all();
    }
}

BulkWriter::BulkWriter(SqliteDatabase &writer, QObject *parent)
    : WorkerThreads(1, parent)
    , m_connection(SqliteDatabase::beside(writer))
{ }

BulkWriter::BulkWriter(QObject *parent)
    : WorkerThreads(1, parent)
{ }

// Waits here because the running work uses the connection and helpers, which are destroyed before
// the base class.
BulkWriter::~BulkWriter() { waitForDone(); }

void BulkWriter::releaseCaches()
{
    if (m_connection)
        sqlite3_db_release_memory(m_connection->handle());
}

SqliteDatabase *BulkWriter::current() { return bulkConnection; }

void BulkWriter::enter() { bulkConnection = m_connection.get(); }

void BulkWriter::leave() { bulkConnection = nullptr; }

} // namespace corvalind::server
