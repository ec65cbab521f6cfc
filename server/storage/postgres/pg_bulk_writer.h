#pragma once

#include "server/storage/bulk_writer.h"

#include <QString>

#include <memory>

namespace corvalind::server {

class PgDatabase;
class PgDocumentStore;
class ProjectSchema;

// The bulk writer of a server on a shared PostgreSQL database: its thread writes through a connection of its own,
// opened at its first work and again after it broke, so the event loop's connection serves everyone else
// meanwhile. Work run here reads and writes through the shared document store as usual: its statements go to this
// connection (SharedDatabase routes them here on this thread).
class PgBulkWriter final : public BulkWriter
{
public:
    static constexpr int kStatementTimeoutMs = 10 * 60 * 1000;

    PgBulkWriter(QString uri, const ProjectSchema &schema, QObject *parent = nullptr);
    ~PgBulkWriter() override;

    // The store the running work writes through, on this writer's connection; null outside it.
    static PgDocumentStore *current();

protected:
    void enter() override;
    void leave() override;

private:
    QString m_uri;
    const ProjectSchema &m_schema;
    std::unique_ptr<PgDatabase> m_connection; // outlives m_store
    std::unique_ptr<PgDocumentStore> m_store;
};

} // namespace corvalind::server
