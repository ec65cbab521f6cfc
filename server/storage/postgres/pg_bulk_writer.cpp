#include "server/storage/postgres/pg_bulk_writer.h"

#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_document_store.h"

#include <libpq-fe.h>

namespace corvalind::server {

namespace {

thread_local PgDocumentStore *bulkStore = nullptr;

// The bulk writer's documents: its new ones go in with COPY, a thousand or more at a time.
class PgBulkStore final : public PgDocumentStore
{
public:
    using PgDocumentStore::PgDocumentStore;

    std::optional<Json> createMany(const DatabaseInfo &database, const Collection &collection,
                                   const std::vector<NewDocument> &documents, const Json &permissions) override
    {
        return copyMany(database, collection, documents, permissions);
    }
};

} // namespace

PgBulkWriter::PgBulkWriter(QString uri, const ProjectSchema &schema, QObject *parent)
    : BulkWriter(parent)
    , m_uri(std::move(uri))
    , m_schema(schema)
{ }

// The work still queued runs before the connection it writes through goes.
PgBulkWriter::~PgBulkWriter() { waitForDone(); }

PgDocumentStore *PgBulkWriter::current() { return bulkStore; }

void PgBulkWriter::enter()
{
    // A connection that broke (PostgreSQL restarted) failed the work it broke under; the next opens another.
    if (!m_connection || PQstatus(m_connection->handle()) != CONNECTION_OK) {
        m_store.reset();
        m_connection.reset();
        // A statement of a run may delete a shop's whole collection of millions (an overwrite): it is no request's,
        // and gets the time that takes.
        PgOptions options;
        options.statementTimeoutMs = kStatementTimeoutMs;
        m_connection = std::make_unique<PgDatabase>(m_uri, options);
        m_store = std::make_unique<PgBulkStore>(*m_connection, m_schema);
    }
    bulkStore = m_store.get();
}

void PgBulkWriter::leave() { bulkStore = nullptr; }

} // namespace corvalind::server
