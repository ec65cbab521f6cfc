#pragma once

#include "server/storage/reader_pool.h"

#include <QMutex>

#include <functional>
#include <memory>
#include <vector>

namespace corvalind::server {

class PgDatabase;

// Opens another connection to the database a store stands on (for its readers).
using PgConnector = std::function<std::unique_ptr<PgDatabase>()>;

// Connections of their own to the PostgreSQL database beside the one that writes, one per worker thread, opened at
// the thread's first work. Work run here reads through PgDocumentStore as usual: its reads go to the thread's
// connection, inside one read-only snapshot, so all statements of one request see the same committed state. Work
// run on the event loop (runFirstHere) reads on the writing connection, which sees its own writes.
class PgReaderPool : public WorkerThreads
{
public:
    PgReaderPool(PgConnector connect, int size, QObject *parent = nullptr);
    ~PgReaderPool() override;

    // The connection of the calling thread while it runs work of a pool; null elsewhere.
    static PgDatabase *current();

protected:
    void enter() override;
    void leave() override;

private:
    void forget(PgDatabase *connection);

    PgConnector m_connect;
    QMutex m_mutex; // guards m_connections
    std::vector<std::unique_ptr<PgDatabase>> m_connections;
};

} // namespace corvalind::server
