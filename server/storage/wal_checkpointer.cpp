#include "server/storage/wal_checkpointer.h"

#include "server/storage/sqlite.h"

#include <sqlite3.h>

namespace corvalind::server {

WalCheckpointer::WalCheckpointer(const QString &path, sqlite3 *writer)
    : m_writer(writer)
{
    const QByteArray file = path.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &m_own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A connection finds the log only once it read the file: until then a checkpoint has nothing to copy.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_own, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = m_own ? sqlite3_errmsg(m_own) : sqlite3_errstr(rc);
        sqlite3_close(m_own);
        throw SqliteError(rc, message);
    }
    m_thread = std::thread([this] { serve(); });
    sqlite3_wal_hook(m_writer, &WalCheckpointer::committed, this);
}

WalCheckpointer::~WalCheckpointer()
{
    sqlite3_wal_autocheckpoint(m_writer, thresholdFrames());
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    sqlite3_close_v2(m_own);
}

// Runs on the writer's thread right after each of its commits, with the length of the log.
int WalCheckpointer::committed(void *self, sqlite3 *db, const char *, int frames)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    if (frames >= inlineFrames()) {
        // Busy when the thread is copying right now: the next commit tries again.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    // More copied than the log holds: it has started over since, and nothing of it is copied yet.
    const int copied = checkpointer->m_copied.load(std::memory_order_relaxed);
    const int uncopied = copied > frames ? frames : frames - copied;
    if (uncopied < thresholdFrames())
        return SQLITE_OK;
    {
        const std::lock_guard lock(checkpointer->m_mutex);
        checkpointer->m_due = true;
    }
    checkpointer->m_wake.notify_one();
    return SQLITE_OK;
}

void WalCheckpointer::serve()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_due || m_stopping; });
        if (m_stopping)
            return;
        m_due = false;
        lock.unlock();
        int frames = 0;
        int copied = 0;
        if (sqlite3_wal_checkpoint_v2(m_own, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) == SQLITE_OK)
            m_copied.store(copied, std::memory_order_relaxed);
        lock.lock();
    }
}

} // namespace corvalind::server
