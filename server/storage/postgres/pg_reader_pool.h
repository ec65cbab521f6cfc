#pragma once

#include "server/http/api_error.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/reader_pool.h"

#include <QMutex>

#include <functional>
#include <memory>
#include <vector>

namespace corvalind::server {

// Opens another connection to the database a store stands on (for its readers).
using PgConnector = std::function<std::unique_ptr<PgDatabase>()>;

// Connections of their own to the PostgreSQL database beside the one that writes, one per worker thread, opened at
// the thread's first work. Work run here reads through PgDocumentStore as usual: its reads go to the thread's
// connection, inside one read-only snapshot, so all statements of one request see the same committed state. Work
// run on the event loop (runFirstHere) reads on the writing connection, which sees its own writes. A kept connection
// that broke while it waited (PostgreSQL restarted) is replaced before the work starts, unnoticed by it; while the
// database takes no connection (it is away, or has no more to give) the work fails with 503.
class PgReaderPool : public WorkerThreads
{
public:
    PgReaderPool(PgConnector connect, int size, QObject *parent = nullptr);
    ~PgReaderPool() override;

    // The connection of the calling thread while it runs work of a pool; null elsewhere.
    static PgDatabase *current();
    // Runs a read of the work running on this thread's connection. A connection that broke under it took the work's
    // snapshot along, so the read is not run again elsewhere: the work fails with ApiError::databaseAway() (503),
    // and the thread's next work opens a new connection.
    template <typename Read>
    static decltype(auto) read(Read read)
    {
        try {
            return read();
        } catch (const PgError &) {
            if (current()->isOpen())
                throw;
            throw ApiError::databaseAway();
        }
    }

protected:
    void enter() override;
    void leave() override;

private:
    // The thread's connection, opened first where it has none; ApiError::databaseAway() when none can be opened.
    PgDatabase &threadOwn();
    void forget(PgDatabase *connection);

    PgConnector m_connect;
    QMutex m_mutex; // guards m_connections
    std::vector<std::unique_ptr<PgDatabase>> m_connections;
};

} // namespace corvalind::server
