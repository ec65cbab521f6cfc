#include "server/storage/reader_pool.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

#include <sqlite3.h>

#include <chrono>
#include <utility>

namespace corvalind::server {

namespace {

// A worker thread belongs to one pool: its connection stays with it. The reader is set while work runs.
thread_local SqliteDatabase *threadConnection = nullptr;
thread_local SqliteDatabase *threadReader = nullptr;
thread_local std::optional<quint64> threadCommits;

} // namespace

WorkerThreads::WorkerThreads(int threads, QObject *parent)
    : QObject(parent)
    , m_maxThreads(std::max(1, threads))
{ }

WorkerThreads::~WorkerThreads()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void WorkerThreads::waitForDone()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_jobs.empty() && m_busy == 0; });
}

bool WorkerThreads::claimTurn()
{
    if (!m_turnWatched) {
        const QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(QThread::currentThread());
        if (!loop)
            return false;
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_turnClaimed = false; });
        m_turnWatched = true;
    }
    // Loops that never wait (processEvents() without waiting) never end the turn: their work goes to the threads.
    // So does work while the threads are busy: the event loop then has clients enough to serve.
    return m_outstanding == 0 && !std::exchange(m_turnClaimed, true);
}

void WorkerThreads::start(Job *job)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(job);
        m_queued.store(int(m_jobs.size()), std::memory_order_release);
        if (int(m_jobs.size()) <= m_spinning) {
            // Threads that just finished watch the queue: one takes this work without being woken.
        } else if (m_sleeping > 0) {
            wake = !m_wakePending;
            m_wakePending = true;
        } else if (int(m_threads.size()) < m_maxThreads) {
            // Threads start as work needs them; a new one takes the queue's work before it ever sleeps.
            m_threads.emplace_back([this] { serve(); });
        }
    }
    if (wake)
        m_wake.notify_one();
}

void WorkerThreads::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_jobs.empty()) {
            if (m_stopping)
                return;
            if (awaitWork(lock) || m_stopping) // the pool may have begun to stop while the lock was free
                continue;
            ++m_sleeping;
            m_wake.wait(lock);
            --m_sleeping;
            m_wakePending = false;
            continue;
        }
        Job *job = m_jobs.front();
        m_jobs.pop_front();
        m_queued.store(int(m_jobs.size()), std::memory_order_release);
        // More waiting: the next sleeper is woken by this thread, not by the event loop.
        const bool wakeNext = !m_jobs.empty() && m_sleeping > 0 && !m_wakePending;
        m_wakePending = m_wakePending || wakeNext;
        ++m_busy;
        lock.unlock();
        if (wakeNext)
            m_wake.notify_one();
        job->execute();
        lock.lock();
        --m_busy;
        if (m_jobs.empty() && m_busy == 0)
            m_done.notify_all();
    }
}

bool WorkerThreads::awaitWork(std::unique_lock<std::mutex> &lock)
{
    // Under load the next work follows within microseconds; watching the queue that long costs less than the
    // sleep and the wake-up, which on a busy machine can take far longer than the work itself.
    constexpr auto kWatch = std::chrono::microseconds(50);
    ++m_spinning;
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (m_queued.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    lock.lock();
    --m_spinning;
    return !m_jobs.empty();
}

void WorkerThreads::resume(std::coroutine_handle<> waiting)
{
    bool first = false;
    {
        QMutexLocker lock(&m_finishedMutex);
        first = m_finished.empty();
        m_finished.push_back(waiting);
    }
    if (first)
        QMetaObject::invokeMethod(this, &WorkerThreads::resumeFinished, Qt::QueuedConnection);
}

void WorkerThreads::resumeFinished()
{
    {
        QMutexLocker lock(&m_finishedMutex);
        m_resuming.swap(m_finished);
    }
    m_outstanding -= int(m_resuming.size());
    for (std::coroutine_handle<> waiting : m_resuming)
        waiting.resume();
    m_resuming.clear();
}

ReaderPool::ReaderPool(const QString &path, int size, const SqliteDatabase *writer, QObject *parent)
    : WorkerThreads(size, parent)
    , m_writer(writer)
{
    for (int i = 0; i < size; ++i) {
        m_connections.push_back(std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::Reader));
        m_unbound.push_back(m_connections.back().get());
    }
    m_here = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::Reader);
    sqlite3_progress_handler(m_here->handle(), kStepsPerCheck, &ReaderPool::checkHereBudget, this);
}

ReaderPool::~ReaderPool() { waitForDone(); }

SqliteDatabase *ReaderPool::current() { return threadReader; }

std::optional<quint64> ReaderPool::commitsBefore() { return threadReader ? threadCommits : std::nullopt; }

void ReaderPool::begin(SqliteDatabase &connection)
{
    threadCommits = m_writer ? std::optional<quint64>(m_writer->commits()) : std::nullopt;
    connection.prepare("BEGIN").run();
    threadReader = &connection;
}

void ReaderPool::end(SqliteDatabase &connection)
{
    threadReader = nullptr;
    try {
        connection.prepare("COMMIT").run();
    } catch (const SqliteError &) {
        // Ending a read transaction does not fail; were it to, the next BEGIN reports it.
    }
}

void ReaderPool::enter()
{
    if (!threadConnection) {
        QMutexLocker lock(&m_mutex);
        threadConnection = m_unbound.back();
        m_unbound.pop_back();
    }
    begin(*threadConnection);
}

void ReaderPool::leave() { end(*threadConnection); }

void ReaderPool::enterHere()
{
    begin(*m_here);
    m_hereStopped = false;
    m_hereChecksLeft = kHereSteps / kStepsPerCheck;
    m_hereArmed = true;
}

void ReaderPool::leaveHere()
{
    m_hereArmed = false;
    end(*m_here);
}

int ReaderPool::checkHereBudget(void *pool)
{
    auto &self = *static_cast<ReaderPool *>(pool);
    if (!self.m_hereArmed)
        return 0;
    // Once stopped, every further statement of the work stops too: it starts over on a thread anyway.
    if (!self.m_hereStopped && --self.m_hereChecksLeft > 0)
        return 0;
    self.m_hereStopped = true;
    return 1; // SQLite interrupts the statement; the work fails with it
}

} // namespace corvalind::server
