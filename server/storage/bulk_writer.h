#pragma once

#include "server/storage/reader_pool.h"
#include "server/storage/sqlite.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvalind::server {

// Threads beside the bulk writer's own for the work that feeds it (reading what it writes next), kept as long as
// the writer: the same ones whatever the work's size, so a large work leaves no more heap behind than a small one
// (each thread's heap keeps a little of what it held, so they are few). Tasks start in the order handed over.
class BulkHelpers
{
public:
    explicit BulkHelpers(std::size_t threads);
    // Runs what was handed over, then ends.
    ~BulkHelpers();
    BulkHelpers(const BulkHelpers &) = delete;
    BulkHelpers &operator=(const BulkHelpers &) = delete;

    void run(std::function<void()> task);
    // Returns once every task handed over has run.
    void waitForIdle();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_handed;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_busy = 0;
    bool m_ending = false;
    std::vector<std::thread> m_threads;
};

// One thread for long writes (a package of a million records), with a writing connection of its own beside the
// event loop's: the event loop serves everyone else meanwhile. The work writes in many short transactions, and
// the event loop's writer takes its turn between them (see WriteTurn), so no other caller waits for more than one
// of them. Work run here reads and writes through DocumentStore as usual: its statements go to this connection.
// Works queue behind each other: SQLite writes one at a time anyway. The helpers serve the running work alone.
// A server on a shared PostgreSQL database writes with PgBulkWriter instead, which keeps its own connection.
class BulkWriter : public WorkerThreads
{
public:
    static constexpr std::size_t kHelpers = 1;

    explicit BulkWriter(SqliteDatabase &writer, QObject *parent = nullptr);
    ~BulkWriter() override;

    // The connection of the running work; null outside it.
    static SqliteDatabase *current();
    BulkHelpers &helpers() { return m_helpers; }
    // Hands back what the connection cached for a finished work; called on the writer's thread.
    virtual void releaseCaches();

protected:
    // A writer whose connection is another database's (see PgBulkWriter).
    explicit BulkWriter(QObject *parent);
    void enter() override;
    void leave() override;

private:
    std::unique_ptr<SqliteDatabase> m_connection;
    BulkHelpers m_helpers{kHelpers};
};

} // namespace corvalind::server
