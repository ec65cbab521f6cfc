#pragma once

#include "core/utils/json.h"
#include "server/http/api_error.h"
#include "server/http/json_input.h"
#include "server/query/query_compiler.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_storage.h"
#include "server/storage/sqlite.h"

#include <QReadWriteLock>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace corvalind::server {

namespace document_rows {
class DocumentText;
}

// Documents live in one table per (database, collection), one column per attribute, plus a folded copy of
// each text (case-insensitive comparisons, umlauts included) and the instant of each datetime text. A
// collection with a search index also keeps each document's search text (its folded search keys) in a
// trigram index, refreshed by triggers inside the writing transaction (a write of many fills it with one
// statement instead); a substring search first narrows the rows to those holding every trigram of a needle,
// then applies the exact filter.
class DocumentStore : public DocumentStorage
{
public:
    DocumentStore(SqliteDatabase &db, const ProjectSchema &schema);

    void createSystemTables();
    QString filePath() const { return m_db.filePath(); }
    const SqliteDatabase &writer() const { return m_db; }
    // What writes on the calling thread: the bulk writer's connection on its thread, the event loop's elsewhere.
    SqliteDatabase &connection() const;
    // Makes the tables of every collection of the template; adds columns for attributes the schema gained.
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
    // Every document the query matches, in its order, read page after page by cursor (offsets stop at the
    // service's 5,000): the query's limit is the page size, its offset and cursor are the read's own. `visit`
    // takes each document and ends the read early by answering false.
    void forEach(const DatabaseInfo &database, const Collection &collection, CompiledQuery query,
                 const std::function<bool(Json &)> &visit, const RowFilter &filter = {}) const override;
    // What list() and get() answer, with the query's select applied, as the JSON text dumpJson() would write of
    // it; written from the rows without building the documents first.
    QByteArray listText(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                        const RowFilter &filter = {}) const override;
    std::optional<QByteArray> getText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                      const RowFilter &filter,
                                      const std::optional<std::vector<std::string>> &select) const override;
    // The plan SQLite makes for the row numbers of a list page (EXPLAIN QUERY PLAN, one line per step).
    QStringList pagePlan(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                         const RowFilter &filter = {}) const;
    // How many shapes of list page the store keeps statements for, and how many at most.
    std::size_t knownListShapes() const;
    static constexpr std::size_t kKnownListShapes = 1000;
    // Writes are checked against the schema first; any failure leaves the table untouched.
    Json create(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                const Json &permissions) override;
    // The same, answering the document as the JSON text dumpJson() writes of create()'s answer.
    std::string createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                           const Json &data, const Json &permissions) override;
    // The same for data readNew() read, whose values move into the row.
    std::string createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                           ReadValues data, const Json &permissions) override;
    Json update(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                const std::optional<Json> &permissions) override;
    void remove(const DatabaseInfo &database, const Collection &collection, const QString &id) override;

    bool inTransaction() const override { return connection().inTransaction(); }
    // The file has one writer at a time: a transaction that writes already runs alone.
    void takeTurn(const std::string &key) override;
    // The holder is the calling thread's connection: its own writes pass.
    void holdWrites(const std::string &databaseId, const std::string &turnKey) override;
    void endHold(const std::string &databaseId) override;
    // A shop's database written anew beside its live rows (a restore), so that the file's other writers take their
    // turns between its many short transactions and readers see the live rows until swapTables() puts the new ones
    // in their place at once. Its id is the live one's with `tag` after a "~", which no database of its own has;
    // it is known to this store alone (no other connection reads it) and gone after dropDatabase(), or at the next
    // start (ensureAllTables()) when a stop of the server came first.
    DatabaseInfo besideOf(const DatabaseInfo &live, const QString &tag);
    // Copies up to `count` of the collection's rows of `from` after the row numbered `after` (keeping their
    // numbers) into its table of `to`, made where missing, in one transaction (joining the caller's). Answers the
    // number of the last row copied; none when there was none left.
    std::optional<qint64> copyRows(const DatabaseInfo &from, const DatabaseInfo &to, const Collection &collection,
                                   qint64 after, qint64 count);
    // The collection's table of the database, made (empty) where missing.
    void makeTable(const DatabaseInfo &database, const Collection &collection) { writableTable(database, collection); }
    // The two databases trade their tables of these collections (each of `beside` must have one), in the caller's
    // transaction: a reader sees the one or the other whole.
    void swapTables(const DatabaseInfo &live, const DatabaseInfo &beside, const std::vector<const Collection *> &taken);
    // Drops the tables of a database besideOf() made, one transaction each, and forgets it.
    void dropDatabase(const DatabaseInfo &beside);
    void afterCommit(std::function<void()> work) override { connection().afterCommit(std::move(work)); }
    std::unique_ptr<WorkerThreads> readers(int size) const override;
    StoreConnection storeConnection() const override { return &connection(); }
    // For a write of many documents: which of these ids the collection holds, found in one query.
    std::set<QString> existingIds(const DatabaseInfo &database, const Collection &collection,
                                  const std::vector<QString> &ids) const override;
    // What create() checks of a new document's data: its keys, types and sizes, and the required attributes.
    static void validateNew(const Collection &collection, const Json &data);
    // What validateNew() and createMany() make of a new document's data, made ahead of the write: it reads
    // nothing, so another thread may make the next documents' rows while the writer writes.
    static PreparedRow prepareRow(const Collection &collection, const Json &data);
    // A new document's data read from its JSON text (the object `text` stands before) straight into the values
    // of its attributes, checked as validateNew() checks them; values may nest `maxDepth` deep. None for data
    // that validateNew() refuses, and for anything the scanner leaves to the parser (a key given twice, among
    // others): only the parsed document tells why, and which refusal comes first.
    static std::optional<ReadValues> readNew(const Collection &collection, JsonScanner &text, int maxDepth);
    // Inserts documents already checked with validateNew() in one transaction (joining the caller's): one
    // stamp, one compiled insert for every row, and the search index filled by one statement after the rows
    // instead of a trigger per row. A document with a row made ahead is written from that row (its data is not
    // read again). A taken id throws BulkWriteError with its position; nothing is written then. Answers the last
    // document in the shape create() gives (none for an empty list).
    std::optional<Json> createMany(const DatabaseInfo &database, const Collection &collection,
                                   const std::vector<NewDocument> &documents, const Json &permissions) override;
    // Deletes every document of the collection in one transaction (joining the caller's), its search rows with
    // one statement. Answers the last document it held, none when it held none.
    std::optional<Json> removeAll(const DatabaseInfo &database, const Collection &collection) override;
    // The sequence number of the collection's newest row (rows are numbered as they are written), 0 for none.
    qint64 lastSequence(const DatabaseInfo &database, const Collection &collection) const override;
    // Deletes the rows numbered from `first` to `last` that the query's filter passes (in one transaction,
    // joining the caller's).
    void setTimes(const DatabaseInfo &database, const Collection &collection, const QString &id,
                  const DocumentTimes &times) override;
    void removeSequences(const DatabaseInfo &database, const Collection &collection, qint64 first, qint64 last,
                         const CompiledQuery &passing = {}) override;
    // How many documents of the collection the filter passes, without the lists' cap: what a whole read of
    // it (a backup) will visit.
    qint64 countAll(const DatabaseInfo &database, const Collection &collection, const RowFilter &filter) const override;

    static void validateData(const Collection &collection, const Json &data);
    static bool isValidId(const QString &id);
    static QString uniqueId();

protected:
    // Runs work in one transaction of the store file (joining a running one).
    void runTransaction(const std::function<void()> &work) override { connection().transaction(work); }

private:
    QString tableName(const std::string &databaseId, const std::string &collectionId) const;
    // The collection's table once anything was written to it; none before.
    std::optional<QString> existingTable(const std::string &databaseId, const std::string &collectionId) const;
    void ensureTable(const DatabaseInfo &database, const Collection &collection);
    void ensureSearchIndex(const QString &table, const Collection &collection);
    // The table of the collection, made on its first write.
    QString writableTable(const DatabaseInfo &database, const Collection &collection);
    // Inserts a new document's row in a transaction of its own (joining a running one); a taken id is refused.
    void insertNew(const DatabaseInfo &database, const Collection &collection, const std::vector<SqlValue> &values);
    // Inserts a new document of checked values, answering its JSON text.
    std::string insertText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                           ReadValues values, const Json &permissions);
    void dropIndexesBut(const QString &table, const std::set<QString> &declared);
    // The FTS5 expression that narrows a list to its search candidates; none when no search term has a
    // needle of three characters or more in each of its alternatives.
    static std::optional<QString> searchMatch(const CompiledQuery &query);
    struct CollectionSql
    {
        QString select; // the columns readRow reads
        QString insertColumns; // every column of a new row
        QString placeholders; // one "?" per insert column
        std::string insertTail; // what follows "INSERT INTO <table>" for a new row
        std::string selectHead; // "SELECT <the columns readRow reads> FROM "
    };
    const CollectionSql &sqlOf(const Collection &collection) const;
    QString selectColumns(const Collection &collection) const;
    // Reads a document whose columns (selectColumns) start at column `first`.
    Json readRow(const Statement &row, const DatabaseInfo &database, const Collection &collection, int first = 0) const;
    // Writes the document readRow() reads as JSON text, only the keys `select` names (all without one).
    static void writeRow(std::string &out, const Statement &row, const DatabaseInfo &database,
                         const Collection &collection, int first,
                         const std::optional<std::vector<std::string>> &select);
    // The statement of a point read, standing on the document's row; none when there is no such document.
    std::optional<Statement> pointRead(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                       const RowFilter &filter) const;
    // The statements of one shape of list page (its table, the caller's access and the query's condition
    // without their values, its order, with or without the search index, its select), made once: a page of the
    // same shape with other values binds them into the same texts, which the reader keeps prepared.
    struct ListStatements
    {
        // For each placeholder of the access condition, then of the query's: its value's position among that
        // condition's values.
        std::vector<std::size_t> accessSlots;
        std::vector<std::size_t> askedSlots;
        std::string page; // the page's row numbers: [the MATCH value,] the values, the limit and the offset
        std::string walk; // the same from the first rows in page order; empty when no index gives that order
        std::string count; // the matches up to the service's cap
        std::string rows; // the documents of the row numbers in one JSON array, in its order
        bool sortsWholeSet = false; // the page statement sorts every match before its first row
        // How the rows' documents are written, as the select asks: its keys' texts are settled once per shape.
        std::shared_ptr<const document_rows::DocumentText> document;
    };
    std::shared_ptr<const ListStatements> listStatements(const DatabaseInfo &database, const Collection &collection,
                                                         const QString &table, const CompiledQuery &query,
                                                         const RowFilter &filter, bool search) const;
    std::shared_ptr<const ListStatements> makeListStatements(const DatabaseInfo &database, const Collection &collection,
                                                             const QString &table, const CompiledQuery &query,
                                                             const RowFilter &filter, bool search) const;
    // The values of a page of that shape, in placeholder order (after the search index's MATCH value).
    static std::vector<SqlValue> valuesOf(const ListStatements &statements, const CompiledQuery &query,
                                          const RowFilter &filter, const std::optional<QString> &match);
    // What a list answers before its documents are read: the total and the row numbers of the page.
    struct PageRows
    {
        qint64 total = 0;
        QString table;
        std::vector<qint64> sequence;
        std::shared_ptr<const ListStatements> statements; // the page's
    };
    std::optional<PageRows> pageRows(const DatabaseInfo &database, const Collection &collection,
                                     const CompiledQuery &query, const RowFilter &filter) const;
    // Writes the documents of a page's rows, in page order, comma-separated, as its statements' select asks.
    void writePage(std::string &text, const PageRows &rows) const;
    // The rows of these row numbers (seq first, then the document's columns), in no particular order.
    Statement rowsOf(const Collection &collection, const QString &table, const std::vector<qint64> &sequence) const;
    // The WHERE clause (with its keyword, or empty) of a list, the caller's access first, and its values.
    static std::pair<QString, std::vector<SqlValue>> conditionOf(const CompiledQuery &query, const RowFilter &filter);
    // The WHERE clause of a list from the texts of the caller's access and the query's condition.
    static QString whereClause(const QString &access, const QString &asked);
    static QString orderedPageSql(const QString &table, const QString &where, const CompiledQuery &query);
    std::vector<qint64> pageSequence(std::string_view sql, const std::vector<SqlValue> &parameters,
                                     const CompiledQuery &query) const;
    QStringList planOf(const QString &sql) const;
    // The documents of these row numbers, in this order.
    std::vector<Json> documentsOf(const DatabaseInfo &database, const Collection &collection, const QString &table,
                                  const std::vector<qint64> &sequence) const;
    // The total of a list; the same list's pages share it while nothing was written in between.
    qint64 count(std::string_view sql, const std::vector<SqlValue> &parameters) const;
    qint64 countNow(std::string_view sql, const std::vector<SqlValue> &parameters) const;
    // The total of a list whose page holds these row numbers: counted only when the page does not tell it.
    qint64 totalOf(const std::vector<qint64> &sequence, const CompiledQuery &query, std::string_view countSql,
                   const std::vector<SqlValue> &parameters) const;
    // The page's row numbers when the first rows in page order already hold it; none otherwise. The values are
    // the condition's alone.
    std::vector<qint64> walkPage(const ListStatements &statements, const CompiledQuery &query,
                                 const std::vector<SqlValue> &parameters) const;
    static bool orderIsIndexed(const Collection &collection, const CompiledQuery &query);
    // The rows a search reads: its candidates from the search index joined with the table (the MATCH value first).
    static QString searchFrom(const QString &table);
    // The query that reads the page after (or before) the query's cursor document; none without a cursor. Throws
    // 400 general_cursor_not_found when the caller has no such document.
    std::optional<CompiledQuery> pastCursorOf(const QString &table, const CompiledQuery &query,
                                              const RowFilter &filter) const;

    // Throws ApiError::storeBusy() for a write of a database another connection holds (see holdWrites()).
    void refuseHeld(const DatabaseInfo &database) const;
    // The databases besideOf() made whose tables a stop of the server left.
    QStringList leftBeside() const;
    // The collection's table as the reader's own state of the file names it.
    std::optional<QString> registeredTable(const std::string &databaseId, const std::string &collectionId) const;

    // Reads run on the reader connection of a pool thread, on the writing connection elsewhere (which sees its
    // own uncommitted writes).
    SqliteDatabase &reader() const;

    SqliteDatabase &m_db;
    const ProjectSchema &m_schema;
    mutable QReadWriteLock m_cacheLock; // guards the caches below
    mutable std::map<std::string, DatabaseInfo> m_databases;
    // By (database id, collection id), looked up without copying the ids.
    struct TableKeyLess
    {
        using is_transparent = void;
        using Ids = std::pair<std::string_view, std::string_view>;
        template <typename A, typename B>
        bool operator()(const A &a, const B &b) const
        {
            return Ids(a.first, a.second) < Ids(b.first, b.second);
        }
    };
    mutable std::map<std::pair<std::string, std::string>, QString, TableKeyLess> m_tables;
    mutable std::map<const Collection *, CollectionSql> m_sql;
    struct WriteHold
    {
        std::string turnKey;
        const SqliteDatabase *holder = nullptr;
    };
    mutable std::mutex m_holdMutex; // guards m_holds
    std::map<std::string, WriteHold, std::less<>> m_holds; // by database id
    // By listShape(); emptied when a table's columns or indexes change.
    mutable std::unordered_map<std::string, std::shared_ptr<const ListStatements>> m_listStatements;
    struct KnownCount
    {
        quint64 commits = 0; // the writer's commits() the count was made after
        qint64 count = 0;
    };
    // By the count's statement and values.
    mutable std::unordered_map<std::string, KnownCount> m_counts;
};

} // namespace corvalind::server
