#pragma once

#include "core/utils/json.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_store.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_document_store.h"
#include "server/storage/sqlite.h"

#include <QTemporaryDir>

namespace corvalind::testing {

// A shop database's jobs: every kind of attribute, a declared index, a search index over two texts.
inline constexpr const char *kJobsSchema = R"({"projectId":"p","databases":[{"$id":"tpl"}],"collections":[
 {"$id":"jobs","databaseId":"tpl","attributes":[
  {"key":"number","type":"string","size":64},{"key":"customer","type":"string","size":200},
  {"key":"pin","type":"integer"},{"key":"rabatt","type":"double"},{"key":"archived","type":"boolean"},
  {"key":"due","type":"datetime"},{"key":"parts","type":"string","array":true,"size":50},
  {"key":"counts","type":"integer","array":true},{"key":"extra","type":"map"},
  {"key":"status","type":"string","size":20,"default":"offen"}],
  "indexes":[{"key":"by_number","type":"key","attributes":["number"]},
             {"key":"by_parts","type":"key","attributes":["parts"]},
             {"key":"words","type":"fulltext","attributes":["number","customer"]}]}]})";

// The embedded store and a PostgreSQL store of one schema, each with one shop's database registered: what one does,
// the other must answer alike.
struct StorePair
{
    StorePair(const char *schemaJson, const QString &uri, const server::DatabaseInfo &shop)
        : schema(server::ProjectSchema::fromJson(*tryParseJson(QByteArray(schemaJson))))
        , sqliteDb(folder.filePath(QStringLiteral("store.db")))
        , sqlite(sqliteDb, schema)
        , postgresUri(uri)
        , postgresDb(postgresUri)
        , postgres(postgresDb, schema)
    {
        sqlite.createSystemTables();
        sqlite.registerDatabase(shop);
        postgres.createSystemTables();
        postgres.registerDatabase(shop);
    }
    const server::Collection &jobs() const { return *schema.collection("tpl", "jobs"); }

    QTemporaryDir folder;
    server::ProjectSchema schema;
    server::SqliteDatabase sqliteDb;
    server::DocumentStore sqlite;
    QString postgresUri;
    server::PgDatabase postgresDb;
    server::PgDocumentStore postgres;
};

} // namespace corvalind::testing
