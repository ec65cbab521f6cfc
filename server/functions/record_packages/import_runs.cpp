#include "server/functions/record_packages/import_runs.h"

#include "core/utils/clock.h"
#include "server/functions/back_office/booking_support.h"
#include "server/query/query_compiler.h"
#include "server/storage/document_storage.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_document_store.h"
#include "server/storage/side_table.h"

#include <QtDebug>

#include <vector>

namespace corvalind::server {

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// The class of the stores' run locks beside the other advisory locks ("impt" in ASCII).
constexpr qint64 kRunLockClass = 0x696d7074;

struct ImportRunRows
{
    std::string databaseId;
    std::string collectionId;
    qint64 first = 0;
    qint64 last = 0;
    QStringList queries; // which rows of the range the note holds; all for none
};

QString queriesText(const QStringList &queries)
{
    Json list = Json::array();
    for (const QString &query : queries)
        list.push_back(query.toStdString());
    return dumpJsonString(list);
}

QStringList queriesOf(const QString &text)
{
    QStringList queries;
    const std::optional<Json> list = tryParseJson(text.toUtf8());
    if (list && list->is_array()) {
        for (const Json &query : *list)
            queries.append(query.is_string() ? QString::fromStdString(query.get<std::string>()) : QString());
    }
    return queries;
}

// A session's advisory lock of a shared PostgreSQL database, of `lockClass` and the key's hashtext(): it spans
// the many transactions of a run, and is freed by PostgreSQL when the server holding it stops. The store's turn to
// write a run (kRunLockClass and the store's id), and the hold of the writes of a database a run writes anew
// (PgDocumentStore::kWriteHoldClass). On SQLite there is nothing to take: the bulk writer's one thread writes one
// run after the other, and the store itself holds a database's writes (DocumentStorage::holdWrites()).
class SessionLock
{
public:
    enum class Wait { untilFree, never };

    SessionLock(const DocumentStorage &store, qint64 lockClass, const QString &key, Wait wait)
        : m_lockClass(lockClass)
        , m_key(key)
    {
        const StoreConnection connection = store.storeConnection();
        auto *const *pg = std::get_if<PgDatabase *>(&connection);
        if (!pg) {
            m_held = true;
            return;
        }
        m_db = *pg;
        if (wait == Wait::never) {
            m_held =
                m_db->query("SELECT pg_try_advisory_lock($1::integer, hashtext($2))", {lockClass, key}).integer(0, 0) !=
                0;
            return;
        }
        // Another server's run of the store may outlast a statement's time: a retry waits it out.
        for (;;) {
            try {
                m_db->query("SELECT pg_advisory_lock($1::integer, hashtext($2))", {lockClass, key});
                m_held = true;
                return;
            } catch (const PgError &error) {
                if (!error.isCancelled())
                    throw;
            }
        }
    }
    ~SessionLock()
    {
        if (!m_db || !m_held)
            return;
        try {
            m_db->query("SELECT pg_advisory_unlock($1::integer, hashtext($2))", {m_lockClass, m_key});
        } catch (const std::exception &error) {
            // The session's end frees it at the latest.
            qWarning("corvalind-server: a run's lock was not given back: %s", error.what());
        }
    }
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

    bool held() const { return m_held; }

private:
    qint64 m_lockClass = 0;
    QString m_key;
    PgDatabase *m_db = nullptr;
    bool m_held = false;
};

} // namespace

void ImportRuns::createTables()
{
    side_table::create(m_store,
                       "CREATE TABLE IF NOT EXISTS import_runs (store_id TEXT NOT NULL, run_id TEXT NOT NULL, "
                       "finished BIGINT NOT NULL, answer TEXT, started_ms BIGINT NOT NULL, PRIMARY KEY (store_id, "
                       "run_id))");
    side_table::create(m_store,
                       "CREATE TABLE IF NOT EXISTS import_run_rows (store_id TEXT NOT NULL, run_id TEXT NOT NULL, "
                       "kind TEXT NOT NULL, database_id TEXT NOT NULL, collection_id TEXT NOT NULL, first_seq BIGINT "
                       "NOT NULL, last_seq BIGINT NOT NULL, queries TEXT NOT NULL DEFAULT '[]')");
    side_table::create(m_store,
                       "CREATE INDEX IF NOT EXISTS import_run_rows_by_run ON import_run_rows (store_id, run_id, kind)");
}

void ImportRuns::undoInterrupted()
{
    for (const QStringList &row :
         side_table::rows(m_store, "SELECT DISTINCT store_id FROM import_runs WHERE finished = 0", {}, 1)) {
        const SessionLock turn(m_store, kRunLockClass, row.front(), SessionLock::Wait::never);
        if (turn.held())
            undoUnfinished(row.front());
    }
}

void ImportRuns::alone(const QString &storeId, const std::function<void()> &work)
{
    const SessionLock turn(m_store, kRunLockClass, storeId, SessionLock::Wait::untilFree);
    undoUnfinished(storeId);
    work();
}

namespace {

// The hold of one server's store (SQLite's), for as long as the run.
class LocalHold
{
public:
    LocalHold(DocumentStorage &store, const std::string &databaseId, const std::string &turnKey)
        : m_store(store)
        , m_databaseId(databaseId)
    {
        m_store.holdWrites(databaseId, turnKey);
    }
    ~LocalHold() { m_store.endHold(m_databaseId); }
    LocalHold(const LocalHold &) = delete;
    LocalHold &operator=(const LocalHold &) = delete;

private:
    DocumentStorage &m_store;
    std::string m_databaseId;
};

} // namespace

void ImportRuns::holdingWrites(const std::string &databaseId, const std::function<void()> &work)
{
    const std::string turnKey = back_office::shopTurnKey(databaseId);
    const SessionLock hold(m_store, PgDocumentStore::kWriteHoldClass, QString::fromStdString(databaseId),
                           SessionLock::Wait::untilFree);
    // The shop's turn as well, from before the run shows as running: a number booked beside it would otherwise
    // be one the run brings back, taken between its note and its transaction's turn (the store document that
    // counts the numbers is no write of the held database). A booking meanwhile waits and is told to try again.
    const SessionLock turn(m_store, PgDocumentStore::kTurnClass, QString::fromStdString(turnKey),
                           SessionLock::Wait::untilFree);
    const LocalHold local(m_store, databaseId, turnKey);
    work();
}

void ImportRuns::undoUnfinished(const QString &storeId)
{
    for (const QStringList &row :
         side_table::rows(m_store, "SELECT run_id FROM import_runs WHERE store_id = ? AND finished = 0", {storeId}, 1))
        undo(storeId, row.front());
}

ImportRuns::State ImportRuns::state(const QString &storeId, const QString &runId) const
{
    const std::optional<QString> finished = side_table::firstText(
        m_store, "SELECT finished FROM import_runs WHERE store_id = ? AND run_id = ?", {storeId, runId});
    if (!finished)
        return State::absent;
    if (finished->toLongLong() != 0)
        return State::whole;
    // On a shared database the run's server may have been killed: a run is written in its store's turn, so one
    // whose turn nobody holds is over, and wrote nothing.
    if (writtenInOne() && SessionLock(m_store, kRunLockClass, storeId, SessionLock::Wait::never).held())
        return State::absent;
    return State::running;
}

std::optional<Json> ImportRuns::finished(const QString &storeId, const QString &runId) const
{
    const std::optional<QString> answer = side_table::firstText(
        m_store, "SELECT answer FROM import_runs WHERE store_id = ? AND run_id = ? AND finished = 1", {storeId, runId});
    if (!answer)
        return std::nullopt;
    return tryParseJson(answer->toUtf8());
}

void ImportRuns::begin(const QString &storeId, const QString &runId)
{
    m_store.transaction([&] {
        prune(storeId);
        side_table::run(m_store,
                        "INSERT INTO import_runs (store_id, run_id, finished, answer, started_ms) VALUES (?, ?, 0, "
                        "NULL, ?) ON CONFLICT (store_id, run_id) DO UPDATE SET finished = 0, answer = NULL, "
                        "started_ms = excluded.started_ms",
                        {storeId, runId, Clock::nowUtc().toMSecsSinceEpoch()});
    });
}

void ImportRuns::prune(const QString &storeId)
{
    side_table::run(
        m_store,
        "DELETE FROM import_runs WHERE store_id = ? AND finished = 1 AND (started_ms < ? OR run_id NOT IN "
        "(SELECT run_id FROM import_runs WHERE store_id = ? AND finished = 1 ORDER BY started_ms DESC "
        "LIMIT ?))",
        {storeId, Clock::nowUtc().toMSecsSinceEpoch() - kKeptDays * kDayMs, storeId, qint64(kKeptPerStore - 1)});
}

bool ImportRuns::writtenInOne() const { return std::holds_alternative<PgDatabase *>(m_store.storeConnection()); }

qint64 ImportRuns::lastRow(const std::string &databaseId, const char *collectionId) const
{
    const std::optional<DatabaseInfo> database = m_store.database(databaseId);
    const Collection *collection = database ? m_store.collection(*database, collectionId) : nullptr;
    return collection ? m_store.lastSequence(*database, *collection) : 0;
}

void ImportRuns::note(const QString &storeId, const QString &runId, const char *kind, const std::string &databaseId,
                      const char *collectionId, qint64 first, qint64 last, const QStringList &queries)
{
    side_table::run(m_store,
                    "INSERT INTO import_run_rows (store_id, run_id, kind, database_id, collection_id, first_seq, "
                    "last_seq, queries) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {storeId, runId, QString::fromLatin1(kind), databaseId, std::string(collectionId), first, last,
                     queriesText(queries)});
}

void ImportRuns::noteWritten(const QString &storeId, const QString &runId, const std::string &databaseId,
                             const char *collectionId, qint64 since)
{
    const qint64 last = lastRow(databaseId, collectionId);
    if (last > since)
        note(storeId, runId, "written", databaseId, collectionId, since + 1, last);
}

void ImportRuns::noteReplaced(const QString &storeId, const QString &runId, const std::string &databaseId,
                              const char *collectionId, const QStringList &queries)
{
    m_store.transaction([&] {
        note(storeId, runId, "replaced", databaseId, collectionId, 1, lastRow(databaseId, collectionId), queries);
    });
}

void ImportRuns::finish(const QString &storeId, const QString &runId, const Json &answer,
                        const std::function<void()> &last)
{
    m_store.transaction([&] {
        last();
        removeNoted(storeId, runId, "replaced");
        side_table::run(m_store, "DELETE FROM import_run_rows WHERE store_id = ? AND run_id = ?", {storeId, runId});
        side_table::run(m_store, "UPDATE import_runs SET finished = 1, answer = ? WHERE store_id = ? AND run_id = ?",
                        {dumpJsonString(answer), storeId, runId});
    });
}

void ImportRuns::undo(const QString &storeId, const QString &runId)
{
    m_store.transaction([&] {
        removeNoted(storeId, runId, "written");
        side_table::run(m_store, "DELETE FROM import_run_rows WHERE store_id = ? AND run_id = ?", {storeId, runId});
        side_table::run(m_store, "DELETE FROM import_runs WHERE store_id = ? AND run_id = ? AND finished = 0",
                        {storeId, runId});
    });
}

void ImportRuns::removeNoted(const QString &storeId, const QString &runId, const char *kind)
{
    std::vector<ImportRunRows> noted;
    for (const QStringList &row : side_table::rows(
             m_store,
             "SELECT database_id, collection_id, first_seq, last_seq, queries FROM import_run_rows WHERE store_id = ? "
             "AND run_id = ? AND kind = ?",
             {storeId, runId, QString::fromLatin1(kind)}, 5))
        noted.push_back(
            {row[0].toStdString(), row[1].toStdString(), row[2].toLongLong(), row[3].toLongLong(), queriesOf(row[4])});
    for (const ImportRunRows &rows : noted) {
        const std::optional<DatabaseInfo> database = m_store.database(rows.databaseId);
        const Collection *collection = database ? m_store.collection(*database, rows.collectionId) : nullptr;
        if (collection)
            m_store.removeSequences(*database, *collection, rows.first, rows.last,
                                    compileQueries(*collection, rows.queries));
    }
}

} // namespace corvalind::server
