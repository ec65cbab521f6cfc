#include "server/storage/bulk_writer.h"

namespace corvalind::server {

namespace {
thread_local SqliteDatabase *bulkConnection = nullptr;
} // namespace

BulkWriter::BulkWriter(SqliteDatabase &writer, QObject *parent)
    : WorkerThreads(1, parent)
    , m_connection(SqliteDatabase::beside(writer))
{ }

BulkWriter::~BulkWriter() { waitForDone(); }

SqliteDatabase *BulkWriter::current() { return bulkConnection; }

void BulkWriter::enter() { bulkConnection = m_connection.get(); }

void BulkWriter::leave() { bulkConnection = nullptr; }

} // namespace corvalind::server
