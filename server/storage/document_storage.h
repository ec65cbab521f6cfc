#pragma once

#include "core/utils/json.h"
#include "server/http/api_error.h"
#include "server/http/json_input.h"
#include "server/query/query_compiler.h"
#include "server/schema/project_schema.h"
#include "server/storage/sqlite.h" // SqlValue: the same values bind into either store

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace corvalind::server {

class PgDatabase;
class WorkerThreads;

// A served database: one of the project's own, or a shop's database made from the store template.
struct DatabaseInfo
{
    std::string id;
    std::string templateId; // the schema database whose collections it has
    QString teamId; // the shop's team for store databases, empty otherwise
};

struct DocumentPage
{
    qint64 total = 0;
    std::vector<Json> documents;
};

// A new document's row made ahead of its write (DocumentStore::prepareRow()), off the writing thread where that
// suits: what validateNew() found wrong with the data, or the row's values with its id, stamps and permissions
// left for the write to set.
struct PreparedRow
{
    const Collection *collection = nullptr; // the row's
    std::vector<SqlValue> values;
    std::unique_ptr<ApiError> refusal; // held apart: a slice of a thousand documents stays a small allocation
};

// One of a document's own times as its row keeps it: the text its JSON carries, byte for byte, and its instant.
struct StoredTime
{
    std::string text;
    qint64 ms = 0;
};

// The times a document brings along to a write of many (a restored or moved one): each that is missing is the
// time of the write, as for any new document.
struct DocumentTimes
{
    std::optional<StoredTime> created;
    std::optional<StoredTime> updated;

    bool empty() const { return !created && !updated; }
};

// A new document of a write of many: its id and its data (checked with DocumentStore::validateNew()), the row
// prepareRow() made of that data for the collection, if one was made, and the times it brings, if any.
struct NewDocument
{
    QString id;
    const Json *data = nullptr;
    std::vector<SqlValue> *row = nullptr;
    const DocumentTimes *times = nullptr;
};

// The value a new document's data gives each attribute, by the attribute's position; none for one it leaves out
// (which gets the attribute's default).
using GivenValues = std::vector<const Json *>;

// The values one attribute of a document's row stores: the value itself, and for a single text its folded copy or
// for a single datetime its instant.
struct AttributeValues
{
    SqlValue stored;
    std::optional<SqlValue> compare;
};

// A new document's values as its row stores them, by the attribute's position; none for an attribute the data
// leaves out (which gets the attribute's default). DocumentStore::readNew() reads them straight from the data's
// text.
using ReadValues = std::vector<std::optional<AttributeValues>>;

// The refusal of one document of a write of many: its position in the list, and why.
class BulkWriteError : public ApiError
{
public:
    BulkWriteError(std::size_t index, const ApiError &error)
        : ApiError(error)
        , m_index(index)
    { }
    std::size_t index() const { return m_index; }

private:
    std::size_t m_index;
};

// Extra condition a caller's access adds to every read of a collection (e.g. "only my shop's documents"); none
// by default.
struct RowFilter
{
    Condition condition;
};

// The connection beneath a store, for the few services that keep a table of their own beside the documents (and
// write it in the store's transactions): one of the two, never null.
using StoreConnection = std::variant<SqliteDatabase *, PgDatabase *>;

// The documents of the served databases, kept by one of the two stores: DocumentStore in the embedded SQLite file
// (one server alone), PgDocumentStore on a PostgreSQL database that several servers share. Both answer the same
// operations alike, byte for byte; the services see only this. Writes are checked against the schema first, and a
// refused one leaves the data as it was.
class DocumentStorage
{
public:
    virtual ~DocumentStorage() = default;
    DocumentStorage() = default;
    DocumentStorage(const DocumentStorage &) = delete;
    DocumentStorage &operator=(const DocumentStorage &) = delete;

    // Makes the tables of every collection of the template; adds columns for attributes the schema gained.
    virtual void registerDatabase(const DatabaseInfo &database) = 0;
    virtual void ensureAllTables() = 0;
    virtual std::optional<DatabaseInfo> database(const std::string &id) const = 0;
    // The databases of the shops of these teams.
    virtual QStringList databaseIdsOfTeams(const QStringList &teamIds) const = 0;
    virtual const Collection *collection(const DatabaseInfo &database, const std::string &collectionId) const = 0;

    virtual std::optional<Json> get(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                    const RowFilter &filter = {}) const = 0;
    // The document as the JSON text dumpJson() writes of get()'s answer, only the keys `select` names.
    virtual std::optional<QByteArray> getText(const DatabaseInfo &database, const Collection &collection,
                                              const QString &id, const RowFilter &filter,
                                              const std::optional<std::vector<std::string>> &select) const = 0;
    virtual std::optional<qint64> updatedMs(const DatabaseInfo &database, const Collection &collection,
                                            const QString &id) const = 0;
    virtual DocumentPage list(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                              const RowFilter &filter = {}) const = 0;
    // What list() answers as the JSON text dumpJson() would write of it.
    virtual QByteArray listText(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                                const RowFilter &filter = {}) const = 0;
    // Every document the query matches, in its order, read page after page by cursor: the query's limit is the
    // page size. `visit` ends the read early by answering false.
    virtual void forEach(const DatabaseInfo &database, const Collection &collection, CompiledQuery query,
                         const std::function<bool(Json &)> &visit, const RowFilter &filter = {}) const = 0;

    virtual Json create(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                        const Json &permissions) = 0;
    // The same, answering the document as the JSON text dumpJson() writes of create()'s answer.
    virtual std::string createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                   const Json &data, const Json &permissions) = 0;
    // The same for data DocumentStore::readNew() read, whose values may move into the row.
    virtual std::string createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                   ReadValues data, const Json &permissions) = 0;
    virtual Json update(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                        const std::optional<Json> &permissions) = 0;
    virtual void remove(const DatabaseInfo &database, const Collection &collection, const QString &id) = 0;
    // Sets the times a document brings (a restored one, written over the one of its id) in place of its own: of
    // each that `times` holds.
    virtual void setTimes(const DatabaseInfo &database, const Collection &collection, const QString &id,
                          const DocumentTimes &times) = 0;

    // For a write of many documents: which of these ids the collection holds, found in one query.
    virtual std::set<QString> existingIds(const DatabaseInfo &database, const Collection &collection,
                                          const std::vector<QString> &ids) const = 0;
    // Inserts documents checked with DocumentStore::validateNew() (joining the caller's transaction). A taken id
    // throws BulkWriteError with its position; nothing is written then. Answers the last document in the shape
    // create() gives (none for an empty list).
    virtual std::optional<Json> createMany(const DatabaseInfo &database, const Collection &collection,
                                           const std::vector<NewDocument> &documents, const Json &permissions) = 0;
    // Deletes every document of the collection; answers the last one it held, none when it held none.
    virtual std::optional<Json> removeAll(const DatabaseInfo &database, const Collection &collection) = 0;
    // The sequence number of the collection's newest row (rows are numbered as they are written), 0 for none.
    virtual qint64 lastSequence(const DatabaseInfo &database, const Collection &collection) const = 0;
    // Deletes the rows numbered from `first` to `last` that the query's filter passes.
    virtual void removeSequences(const DatabaseInfo &database, const Collection &collection, qint64 first, qint64 last,
                                 const CompiledQuery &passing = {}) = 0;
    // How many documents of the collection the filter passes, without the lists' cap.
    virtual qint64 countAll(const DatabaseInfo &database, const Collection &collection,
                            const RowFilter &filter) const = 0;

    // Runs work in one transaction of the calling thread's connection, joining a running one: an exception rolls
    // the whole outermost transaction back and travels on. Answers what the work answers.
    template <typename Work>
    auto transaction(Work &&work) -> std::invoke_result_t<Work &>
    {
        using Result = std::invoke_result_t<Work &>;
        if constexpr (std::is_void_v<Result>) {
            runTransaction(work);
        } else {
            std::optional<Result> result;
            runTransaction([&] { result.emplace(work()); });
            return std::move(*result);
        }
    }
    virtual bool inTransaction() const = 0;
    // Makes the transactions that take their turn under the same key run one after another, as every write does on
    // SQLite's one writer: a second one waits here until the first committed or rolled back, and reads what it
    // wrote from here on. For work that reads, decides and writes (a booking, a number): taken before its reads.
    // Held to the end of the outermost transaction running now; outside one there is nothing to hold it to
    // (std::logic_error).
    virtual void takeTurn(const std::string &key) = 0;
    // Work that writes a database anew in many transactions beside its rows (a restore on SQLite, see
    // DocumentStore::swapTables()) keeps the database's writes, and the turns taken under `turnKey`, of every other
    // connection refused with ApiError::storeBusy() until endHold(): none is answered as done and then replaced by
    // the work. Where the work holds the database across servers by locks of the database instead (PostgreSQL),
    // nothing happens here.
    virtual void holdWrites(const std::string & /*databaseId*/, const std::string & /*turnKey*/) { }
    virtual void endHold(const std::string & /*databaseId*/) { }
    // Runs once the outermost transaction running now on the calling thread's connection has committed, in the
    // order registered; dropped when it rolls back. Outside a transaction it runs at once.
    virtual void afterCommit(std::function<void()> work) = 0;

    // Threads that read the store beside the connection that writes it, `size` at most: work run there reads through
    // this store as usual, on a connection of its thread.
    virtual std::unique_ptr<WorkerThreads> readers(int size) const = 0;
    // The connection the calling thread writes through.
    virtual StoreConnection storeConnection() const = 0;

protected:
    virtual void runTransaction(const std::function<void()> &work) = 0;
};

} // namespace corvalind::server
