#include "server/functions/record_packages/import_runs.h"

#include "core/utils/clock.h"
#include "server/query/query_compiler.h"
#include "server/storage/document_store.h"

#include <vector>

namespace corvalind::server {

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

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

} // namespace

void ImportRuns::createTables()
{
    SqliteDatabase &db = m_store.connection();
    db.exec("CREATE TABLE IF NOT EXISTS import_runs (store_id TEXT NOT NULL, run_id TEXT NOT NULL, "
            "finished INTEGER NOT NULL, answer TEXT, started_ms INTEGER NOT NULL, PRIMARY KEY (store_id, run_id))");
    db.exec("CREATE TABLE IF NOT EXISTS import_run_rows (store_id TEXT NOT NULL, run_id TEXT NOT NULL, "
            "kind TEXT NOT NULL, database_id TEXT NOT NULL, collection_id TEXT NOT NULL, first_seq INTEGER NOT NULL, "
            "last_seq INTEGER NOT NULL, queries TEXT NOT NULL DEFAULT '[]')");
    db.exec("CREATE INDEX IF NOT EXISTS import_run_rows_by_run ON import_run_rows (store_id, run_id, kind)");
}

void ImportRuns::undoInterrupted()
{
    std::vector<std::pair<QString, QString>> interrupted;
    {
        auto rows = m_store.connection().prepare("SELECT store_id, run_id FROM import_runs WHERE finished = 0");
        while (rows.step())
            interrupted.emplace_back(rows.text(0), rows.text(1));
    }
    for (const auto &[storeId, runId] : interrupted)
        undo(storeId, runId);
}

ImportRuns::State ImportRuns::state(const QString &storeId, const QString &runId) const
{
    auto row = m_store.connection().prepare("SELECT finished FROM import_runs WHERE store_id = ? AND run_id = ?");
    row.bind(1, storeId).bind(2, runId);
    if (!row.step())
        return State::absent;
    return row.integer(0) != 0 ? State::whole : State::running;
}

std::optional<Json> ImportRuns::finished(const QString &storeId, const QString &runId) const
{
    auto row = m_store.connection().prepare(
        "SELECT answer FROM import_runs WHERE store_id = ? AND run_id = ? AND finished = 1");
    row.bind(1, storeId).bind(2, runId);
    if (!row.step())
        return std::nullopt;
    return tryParseJson(row.text(0).toUtf8());
}

void ImportRuns::begin(const QString &storeId, const QString &runId)
{
    SqliteDatabase &db = m_store.connection();
    db.transaction([&] {
        prune(storeId);
        db.prepare("INSERT OR REPLACE INTO import_runs (store_id, run_id, finished, answer, started_ms) "
                   "VALUES (?, ?, 0, NULL, ?)")
            .bind(1, storeId)
            .bind(2, runId)
            .bind(3, Clock::nowUtc().toMSecsSinceEpoch())
            .run();
    });
}

void ImportRuns::prune(const QString &storeId)
{
    SqliteDatabase &db = m_store.connection();
    db.prepare("DELETE FROM import_runs WHERE store_id = ? AND finished = 1 AND (started_ms < ? OR rowid NOT IN "
               "(SELECT rowid FROM import_runs WHERE store_id = ? AND finished = 1 ORDER BY started_ms DESC LIMIT ?))")
        .bind(1, storeId)
        .bind(2, Clock::nowUtc().toMSecsSinceEpoch() - kKeptDays * kDayMs)
        .bind(3, storeId)
        .bind(4, qint64(kKeptPerStore - 1))
        .run();
}

qint64 ImportRuns::lastRow(const std::string &databaseId, const char *collectionId) const
{
    const std::optional<DatabaseInfo> database = m_store.database(databaseId);
    const Collection *collection = database ? m_store.collection(*database, collectionId) : nullptr;
    return collection ? m_store.lastSequence(*database, *collection) : 0;
}

void ImportRuns::note(const QString &storeId, const QString &runId, const char *kind, const std::string &databaseId,
                      const char *collectionId, qint64 first, qint64 last, const QStringList &queries)
{
    m_store.connection()
        .prepare("INSERT INTO import_run_rows (store_id, run_id, kind, database_id, collection_id, first_seq, "
                 "last_seq, queries) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll({storeId, runId, QString::fromLatin1(kind), databaseId, std::string(collectionId), first, last,
                  queriesText(queries)})
        .run();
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
    m_store.connection().transaction([&] {
        note(storeId, runId, "replaced", databaseId, collectionId, 1, lastRow(databaseId, collectionId), queries);
    });
}

void ImportRuns::finish(const QString &storeId, const QString &runId, const Json &answer,
                        const std::function<void()> &last)
{
    SqliteDatabase &db = m_store.connection();
    db.transaction([&] {
        last();
        removeNoted(storeId, runId, "replaced");
        db.prepare("DELETE FROM import_run_rows WHERE store_id = ? AND run_id = ?")
            .bind(1, storeId)
            .bind(2, runId)
            .run();
        db.prepare("UPDATE import_runs SET finished = 1, answer = ? WHERE store_id = ? AND run_id = ?")
            .bind(1, dumpJsonString(answer))
            .bind(2, storeId)
            .bind(3, runId)
            .run();
    });
}

void ImportRuns::undo(const QString &storeId, const QString &runId)
{
    SqliteDatabase &db = m_store.connection();
    db.transaction([&] {
        removeNoted(storeId, runId, "written");
        db.prepare("DELETE FROM import_run_rows WHERE store_id = ? AND run_id = ?")
            .bind(1, storeId)
            .bind(2, runId)
            .run();
        db.prepare("DELETE FROM import_runs WHERE store_id = ? AND run_id = ? AND finished = 0")
            .bind(1, storeId)
            .bind(2, runId)
            .run();
    });
}

void ImportRuns::removeNoted(const QString &storeId, const QString &runId, const char *kind)
{
    std::vector<ImportRunRows> noted;
    {
        auto rows = m_store.connection().prepare(
            "SELECT database_id, collection_id, first_seq, last_seq, queries FROM import_run_rows WHERE store_id = ? "
            "AND run_id = ? AND kind = ?");
        rows.bind(1, storeId).bind(2, runId).bind(3, QString::fromLatin1(kind));
        while (rows.step())
            noted.push_back({rows.text(0).toStdString(), rows.text(1).toStdString(), rows.integer(2), rows.integer(3),
                             queriesOf(rows.text(4))});
    }
    for (const ImportRunRows &rows : noted) {
        const std::optional<DatabaseInfo> database = m_store.database(rows.databaseId);
        const Collection *collection = database ? m_store.collection(*database, rows.collectionId) : nullptr;
        if (collection)
            m_store.removeSequences(*database, *collection, rows.first, rows.last,
                                    compileQueries(*collection, rows.queries));
    }
}

} // namespace corvalind::server
