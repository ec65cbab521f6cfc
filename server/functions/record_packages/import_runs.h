#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace corvalind::server {

class DocumentStorage;

// The runs of the record-package function. A run writes in many short transactions, so that a large package does
// not hold up other writers; what each of them wrote is noted in the same transaction, and a run that fails, or
// that a stop of the server cuts short, is taken back whole. A run is named by the caller's id (made before its
// first try) within its store: a retry finds what the first try wrote, and is answered with it instead of
// writing again. Finished runs are kept per store, the newest few and none older than a month.
// Everything here goes through the connection that writes on the calling thread, on either store: on a shared
// PostgreSQL database the runs are kept there, so that a retry reaching another server finds them too.
class ImportRuns
{
public:
    static constexpr int kKeptPerStore = 50;
    static constexpr qint64 kKeptDays = 30;

    explicit ImportRuns(DocumentStorage &store)
        : m_store(store)
    { }

    DocumentStorage &store() const { return m_store; }

    void createTables();
    // Takes back what runs cut short by a stop of a server wrote: called at the start, before anything writes. On a
    // shared database only the runs of stores no server is writing a run of now.
    void undoInterrupted();
    // Runs `work` (a run of the store, from its first look for an earlier try to its last transaction) while no
    // other run of the store writes, on whichever server: on SQLite the bulk writer's one thread sees to that, on
    // PostgreSQL a lock of the database held by the calling thread's connection meanwhile. A run of the store found
    // unfinished then was cut short by a stop of its server: it is taken back first.
    void alone(const QString &storeId, const std::function<void()> &work);

    // Runs `work` (a run of the database's store that empties and rewrites its collections: a restore, an import
    // whose records name ids) while every other write of that database, and every booking of the shop, is refused
    // with ApiError::storeBusy(), so that none is answered as done and then taken back or replaced by the run: on
    // PostgreSQL, where the run writes in one transaction, a lock of the database held by the calling thread's
    // connection meanwhile, which each write checks on whichever server (PgDocumentStore::kWriteHoldClass); on
    // SQLite, where the run writes beside the shop's rows (DocumentStore::besideOf()), the store's own hold
    // (DocumentStorage::holdWrites()). Other shops' writes go on.
    void holdingWrites(const std::string &databaseId, const std::function<void()> &work);

    enum class State { absent, running, whole };
    // A run cut short by a stop of its server is absent, also before its start (or another) takes it back.
    State state(const QString &storeId, const QString &runId) const;
    // The answer of the store's whole run of that id; none for a run never finished (or taken back).
    std::optional<Json> finished(const QString &storeId, const QString &runId) const;
    // Whether a run is written in one transaction whatever it holds: on PostgreSQL other writers go on beside one
    // however long it runs, and a stop of the server takes back all of it. SQLite's one writer would keep them
    // waiting for its end.
    bool writtenInOne() const;
    // The number of the collection's newest row, 0 for none (see noteWritten()).
    qint64 lastRow(const std::string &databaseId, const char *collectionId) const;
    void begin(const QString &storeId, const QString &runId);
    // The rows of the collection after `since` (its lastRow() before) were written by the run, in the transaction
    // that is still open.
    void noteWritten(const QString &storeId, const QString &runId, const std::string &databaseId,
                     const char *collectionId, qint64 since);
    // The run replaces the collection's rows there are now that the queries pass (all of them for none): they go
    // when it finishes. Noted before the run writes the collection, so rows it wrote itself are never replaced.
    void noteReplaced(const QString &storeId, const QString &runId, const std::string &databaseId,
                      const char *collectionId, const QStringList &queries);
    // In one transaction: what must be written last (`last`), the replaced rows deleted, the answer kept.
    void finish(const QString &storeId, const QString &runId, const Json &answer, const std::function<void()> &last);
    // Deletes what the run wrote and forgets it.
    void undo(const QString &storeId, const QString &runId);

private:
    // Takes back the store's runs that never finished.
    void undoUnfinished(const QString &storeId);
    // Deletes the noted rows of one kind ("written" or "replaced") and the notes.
    void removeNoted(const QString &storeId, const QString &runId, const char *kind);
    void prune(const QString &storeId);
    void note(const QString &storeId, const QString &runId, const char *kind, const std::string &databaseId,
              const char *collectionId, qint64 first, qint64 last, const QStringList &queries = {});

    DocumentStorage &m_store;
};

} // namespace corvalind::server
