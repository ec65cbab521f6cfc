#pragma once

#include "core/utils/json.h"
#include "server/query/query_compiler.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_storage.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_reader_pool.h"

#include <QDateTime>
#include <QReadWriteLock>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvalind::server {

// Documents on PostgreSQL, answering as DocumentStore does on SQLite for the same writes, byte for byte. One table
// per (database, collection), made with every collection of its database when the database is registered. The
// column model is pg_condition.h's: texts `COLLATE "C"` (a folded copy beside each single text), datetimes as
// their text and their instant (bigint ms), integers and booleans bigint, arrays of values jsonb (a GIN
// jsonb_path_ops index each), maps and arrays of maps the JSON text they were written as, `seq` an identity.
// A collection with a search index has a search text column, generated from its folded search keys one a line,
// under a pg_trgm GIN index: a list's search needles narrow the rows with LIKE on it, the exact condition decides.
// The text and the needles are written as pg_search_text.h says, so pg_trgm sees signs and umlauts too; such a
// list's statements are planned for their needles each time.
// Schema changes (tables, columns, indexes) are made under an advisory lock held to the end of their transaction,
// so servers that start together change the schema once. A connection is used by one thread at a time: the store
// writes on its own, and reads there too but on the threads of its readers(), which read on connections of theirs.
class PgDocumentStore : public DocumentStorage
{
public:
    // `openReader`: how its readers() open their connections; without it the store has none.
    PgDocumentStore(PgDatabase &db, const ProjectSchema &schema, PgConnector openReader = {});

    PgDatabase &connection() const { return m_db; }
    // The store's own tables and the trigram extension; made once, whoever else starts at the same time.
    void createSystemTables();
    // Makes the tables of every collection of the template; adds columns for attributes the schema gained. Joins a
    // running transaction, and holds the schema lock until that ends.
    void registerDatabase(const DatabaseInfo &database) override;
    void ensureAllTables() override;
    std::optional<DatabaseInfo> database(const std::string &id) const override;
    QStringList databaseIdsOfTeams(const QStringList &teamIds) const override;
    const Collection *collection(const DatabaseInfo &database, const std::string &collectionId) const override;

    std::optional<Json> get(const DatabaseInfo &database, const Collection &collection, const QString &id,
                            const RowFilter &filter = {}) const override;
    std::optional<qint64> updatedMs(const DatabaseInfo &database, const Collection &collection,
                                    const QString &id) const override;
    DocumentPage list(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                      const RowFilter &filter = {}) const override;
    // As DocumentStore::forEach(): every match, page after page by cursor.
    void forEach(const DatabaseInfo &database, const Collection &collection, CompiledQuery query,
                 const std::function<bool(Json &)> &visit, const RowFilter &filter = {}) const override;
    QByteArray listText(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                        const RowFilter &filter = {}) const override;
    std::optional<QByteArray> getText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                      const RowFilter &filter,
                                      const std::optional<std::vector<std::string>> &select) const override;
    Json create(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                const Json &permissions) override;
    // A document of data readNew() read is written as create() writes it: PostgreSQL builds the row from the JSON
    // anyway, and the answer is the text of create()'s.
    std::string createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                           const Json &data, const Json &permissions) override;
    std::string createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                           ReadValues data, const Json &permissions) override;
    Json update(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                const std::optional<Json> &permissions) override;
    void remove(const DatabaseInfo &database, const Collection &collection, const QString &id) override;

    bool inTransaction() const override { return m_db.inTransaction(); }
    // An advisory lock of the key's, held to the end of the outermost transaction. A wait longer than
    // kTurnWaitMs is refused (ApiError 503).
    void takeTurn(const std::string &key) override;
    static constexpr int kTurnWaitMs = 3000;
    // The class of the advisory locks by which work that writes a shop's database anew in one long transaction (a
    // restore) keeps the database's other writes out, on every server, rather than take back what they were
    // answered as done: the work holds the database's key (hashtext() of its id) for its whole run, and every
    // write of the database takes the key shared until its transaction ends, or is refused at once with
    // ApiError::storeBusy() while another session holds it. The holder's own writes pass.
    static constexpr qint64 kWriteHoldClass = 0x686f6c64; // "hold"
    // The class of takeTurn()'s keys (hashtext() of the key): a session lock of it holds a turn across transactions.
    static constexpr qint64 kTurnClass = 0x7475726e; // "turn"
    void afterCommit(std::function<void()> work) override { m_db.afterCommit(std::move(work)); }
    std::unique_ptr<WorkerThreads> readers(int size) const override;
    StoreConnection storeConnection() const override { return &m_db; }
    std::set<QString> existingIds(const DatabaseInfo &database, const Collection &collection,
                                  const std::vector<QString> &ids) const override;
    // Inserts documents checked with DocumentStore::validateNew() with one statement. A taken id (also one taken
    // earlier in the list) throws BulkWriteError with its position; nothing is written then, also inside a
    // caller's transaction, which stays usable (as after create()'s 409). Answers the last document in the shape
    // create() gives (none for an empty list).
    std::optional<Json> createMany(const DatabaseInfo &database, const Collection &collection,
                                   const std::vector<NewDocument> &documents, const Json &permissions) override;
    // As createMany(), written with COPY: less to build and parse than one statement of every row, for writes of
    // thousands (the bulk writer's). A taken id is found again by createMany(), which names its position.
    std::optional<Json> copyMany(const DatabaseInfo &database, const Collection &collection,
                                 const std::vector<NewDocument> &documents, const Json &permissions);
    std::optional<Json> removeAll(const DatabaseInfo &database, const Collection &collection) override;
    // The sequence number of the collection's newest row, 0 for none. Numbers only grow; a write that rolled back
    // may have used some.
    qint64 lastSequence(const DatabaseInfo &database, const Collection &collection) const override;
    void setTimes(const DatabaseInfo &database, const Collection &collection, const QString &id,
                  const DocumentTimes &times) override;
    void removeSequences(const DatabaseInfo &database, const Collection &collection, qint64 first, qint64 last,
                         const CompiledQuery &passing = {}) override;
    qint64 countAll(const DatabaseInfo &database, const Collection &collection, const RowFilter &filter) const override;

protected:
    void runTransaction(const std::function<void()> &work) override { m_db.transaction(work); }

private:
    // Reads run on the connection of a reader thread there, on the writing connection elsewhere (which sees its own
    // uncommitted writes).
    PgDatabase &reader() const;
    struct CollectionSql
    {
        std::string selectHead; // "SELECT <the columns a document is read from> FROM "
        std::string insertColumns; // "(<every column of a new row>)"
        std::string placeholders; // "($1, …)" for one new row
        std::string recordColumns; // the columns of a new row with their types, for a row set of JSON
        std::string recordSelect; // the same columns as a new row takes them from that row set
        std::vector<std::string> insertNames; // the columns of a new row, unquoted
    };
    const CollectionSql &sqlOf(const Collection &collection) const;
    // The collection's table (quoted), none for a database that was never registered.
    std::optional<QString> tableOf(const DatabaseInfo &database, const Collection &collection) const;
    // Throws ApiError::storeBusy() while the database is held (see kWriteHoldClass); its hold is kept out until
    // the transaction running now ends. Called inside the write's transaction, before it writes.
    void refuseHeld(const DatabaseInfo &database);
    // The same for a write: throws 404 collection_not_found without one.
    QString writableTable(const DatabaseInfo &database, const Collection &collection) const;
    // What a write of many documents stamps on each: its table (made where missing), the time and the permissions,
    // after refusing a document PostgreSQL could not store.
    struct ManyWrite
    {
        QString table;
        QDateTime now;
        QString stamp;
        QString permissionText;
    };
    ManyWrite startMany(const DatabaseInfo &database, const Collection &collection,
                        const std::vector<NewDocument> &documents, const Json &permissions) const;
    void ensureTable(const DatabaseInfo &database, const Collection &collection);
    std::set<QString> columnsOf(const QString &table) const;
    void ensureIndexes(const QString &name, const Collection &collection);
    void ensureSearchText(const QString &name, const Collection &collection);
    // The row of a point read: none when the collection has no table yet, the document is not there or the caller
    // may not read it.
    std::optional<PgResult> pointRead(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                      const RowFilter &filter) const;
    struct Page
    {
        qint64 total = 0;
        PgResult rows; // the document's columns
        bool reversed = false; // the rows come nearest a "before" cursor first: read from the last
    };
    std::optional<Page> page(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                             const RowFilter &filter) const;
    std::optional<CompiledQuery> pastCursorOf(const QString &table, const CompiledQuery &query,
                                              const RowFilter &filter) const;

    PgDatabase &m_db;
    const ProjectSchema &m_schema;
    PgConnector m_openReader;
    mutable QReadWriteLock m_cacheLock; // guards the caches below
    mutable std::map<std::string, DatabaseInfo> m_databases;
    mutable std::map<std::pair<std::string, std::string>, QString> m_tables;
    mutable std::map<const Collection *, CollectionSql> m_sql;
};

} // namespace corvalind::server
