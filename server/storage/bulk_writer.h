#pragma once

#include "server/storage/reader_pool.h"
#include "server/storage/sqlite.h"

#include <memory>

namespace corvalind::server {

// One thread for long writes (a package of a million records), with a writing connection of its own beside the
// event loop's: the event loop serves everyone else meanwhile. The work writes in many short transactions, and
// the event loop's writer takes its turn between them (see WriteTurn), so no other caller waits for more than one
// of them. Work run here reads and writes through DocumentStore as usual: its statements go to this connection.
// Works queue behind each other: SQLite writes one at a time anyway.
class BulkWriter : public WorkerThreads
{
public:
    explicit BulkWriter(SqliteDatabase &writer, QObject *parent = nullptr);
    ~BulkWriter() override;

    // The connection of the running work; null outside it.
    static SqliteDatabase *current();

protected:
    void enter() override;
    void leave() override;

private:
    std::unique_ptr<SqliteDatabase> m_connection;
};

} // namespace corvalind::server
