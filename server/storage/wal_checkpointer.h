#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace corvalind::server {

// Copies the write-ahead log back into the store file on a thread of its own. SQLite does that copy (and its two
// syncs) in whichever commit fills the log past a threshold, so one write in every few dozen would wait for the
// disk before it is answered; here that write hands the copy over instead. A commit is as durable as before: it is
// in the log when it returns, the copy only moves it. Should the log keep growing because writes never leave it
// idle long enough for a copy to catch up, the writing connection copies the rest itself once the log reaches
// inlineFrames(), so the log stays bounded.
class WalCheckpointer
{
public:
    // Watches the commits of `writer` (a connection to the store file at `path`) from now on.
    WalCheckpointer(const QString &path, sqlite3 *writer);
    // Gives the copy back to the writer's commits, as SQLite does it by default.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Frames written to the log since the last copy that start one: SQLite's own threshold.
    static constexpr int thresholdFrames() { return 1000; }
    // The log length at which the writer copies it itself.
    static constexpr int inlineFrames() { return 8 * thresholdFrames(); }

private:
    static int committed(void *self, sqlite3 *db, const char *schema, int frames);
    void serve();

    sqlite3 *m_writer;
    sqlite3 *m_own = nullptr;
    std::atomic<int> m_copied = 0; // frames of the log already in the store file after the last copy here
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace corvalind::server
