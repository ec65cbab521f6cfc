#include "server/storage/reader_pool.h"

#include <QMetaObject>

namespace corvalind::server {

namespace {

thread_local SqliteDatabase *threadReader = nullptr;

} // namespace

WorkerThreads::WorkerThreads(int threads, QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(threads);
    m_pool.setExpiryTimeout(-1);
}

WorkerThreads::~WorkerThreads() { m_pool.waitForDone(); }

void WorkerThreads::start(std::function<void()> job) { m_pool.start(std::move(job)); }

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
    std::vector<std::coroutine_handle<>> finished;
    {
        QMutexLocker lock(&m_finishedMutex);
        finished.swap(m_finished);
    }
    for (std::coroutine_handle<> waiting : finished)
        waiting.resume();
}

ReaderPool::ReaderPool(const QString &path, int size, QObject *parent)
    : WorkerThreads(size, parent)
{
    for (int i = 0; i < size; ++i)
        m_free.push_back(std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::Reader));
}

ReaderPool::~ReaderPool() { waitForDone(); }

SqliteDatabase *ReaderPool::current() { return threadReader; }

void ReaderPool::enter()
{
    {
        // As many connections as threads: one is always free here.
        QMutexLocker lock(&m_mutex);
        threadReader = m_free.back().release();
        m_free.pop_back();
    }
    try {
        threadReader->prepare("BEGIN").run();
    } catch (...) {
        giveBack();
        throw;
    }
}

void ReaderPool::giveBack()
{
    QMutexLocker lock(&m_mutex);
    m_free.emplace_back(threadReader);
    threadReader = nullptr;
}

void ReaderPool::leave()
{
    try {
        threadReader->prepare("COMMIT").run();
    } catch (const SqliteError &) {
        // Ending a read transaction does not fail; were it to, the next BEGIN reports it.
    }
    giveBack();
}

} // namespace corvalind::server
