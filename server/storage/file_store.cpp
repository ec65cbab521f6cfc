/*
 * Keeps one row per uploaded file in an SQLite table and tracks which of its chunks have arrived.
 * The chunk rules sit in addChunk() and dropChunk() as callbacks without SQL; changeChunks() reads
 * the row, runs the callback on it and writes the result back in one transaction. Lookups go by
 * bucket, team and id together, except filesWithId(), which searches across teams. createTables()
 * has to run first, since the other statements expect the files table to exist.
 */
#include "server/storage/file_store.h"

#include "core/utils/json.h"

#include <set>

namespace corvalind::server {

namespace {

// Notes the chunk as received or not in the file's `chunks` text and its count.
void markChunk(StoredFile &file, qint64 index, bool received, const QString &stamp)
{
    // A set keeps the list sorted and free of duplicates, so noting the same chunk twice changes
    // neither the list nor the count. Text that doesn't parse counts as an empty list.
    std::set<qint64> indexes;
    for (const auto &value : tryParseJson(file.chunks.toUtf8()).value_or(Json::array()))
        indexes.insert(value.get<qint64>());
    if (received)
        indexes.insert(index);
    else
        indexes.erase(index);
    Json list = Json::array();
    for (qint64 each : indexes)
        list.push_back(each);
    file.chunks = QString::fromUtf8(dumpJson(list));
    // The count is taken from the set rather than stepped up or down, so it can't drift from the
    // list: "[0,2]" with chunk 1 received becomes "[0,1,2]" and 3, and stays so when chunk 1 comes
    // again.
    file.chunksUploaded = qint64(indexes.size());
    file.updatedAt = stamp;
}

} // namespace

std::optional<StoredFile> FileStore::addChunk(const FileKey &key, qint64 index, const QString &stamp)
{
    return changeChunks(key, [&](StoredFile &file) {
        // A complete file takes no more chunks. The caller gets none for this as well as for a
        // missing file, so the answer alone doesn't tell the two apart.
        if (file.chunksUploaded >= file.chunksTotal)
            return false;
        markChunk(file, index, true, stamp);
        return true;
    });
}

void FileStore::dropChunk(const FileKey &key, qint64 index, const QString &stamp)
{
    // Works on a complete file too: with 3 of 3 chunks, dropping one leaves 2, and addChunk()
    // accepts again. A missing file is passed over silently.
    changeChunks(key, [&](StoredFile &file) {
        markChunk(file, index, false, stamp);
        return true;
    });
}

namespace {

// A file id is unique within the team that uploaded it: an id taken in another shop is free in this one, so
// trying ids tells nobody what another shop holds.
constexpr const char *kFilesTable =
    "CREATE TABLE IF NOT EXISTS %1 (seq INTEGER PRIMARY KEY AUTOINCREMENT, bucket_id TEXT NOT NULL, "
    "id TEXT NOT NULL, name TEXT NOT NULL, mime_type TEXT NOT NULL DEFAULT '', signature TEXT NOT NULL DEFAULT '', "
    "size INTEGER NOT NULL, chunks_total INTEGER NOT NULL, chunks_uploaded INTEGER NOT NULL, "
    "chunks TEXT NOT NULL DEFAULT '[]', team_id TEXT NOT NULL, uploader_id TEXT NOT NULL, path TEXT NOT NULL, "
    "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, UNIQUE (bucket_id, team_id, id))";

std::string filesTableSql(const char *name)
{
    return QString::fromLatin1(kFilesTable).arg(QLatin1String(name)).toStdString();
}

} // namespace

std::string file_rows::selectWhere(const char *condition)
{
    // The condition is pasted into the statement as it stands, so it should be fixed text with a
    // "?" for each value.
    return std::string("SELECT ") + kColumns + " FROM files WHERE " + condition;
}

// Values are bound by position: a condition used with these must name bucket_id, team_id and id in
// this order.
std::vector<SqlValue> file_rows::keyValues(const FileKey &key) { return {key.bucketId, key.teamId, key.id}; }

void SqliteFileStore::createTables()
{
    // The statement goes back to the cache (reset) before the table is dropped: SQLite refuses to drop a table
    // while a statement over the schema is still stepping.
    const bool globalIds = [&] {
        // The constraint's text tells the old table from the new one, whose "UNIQUE (bucket_id,
        // team_id, id)" doesn't contain it. Without a table there is no row, and the plain create
        // below runs.
        auto existing = m_db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'files'");
        return existing.step() && existing.text(0).contains(QStringLiteral("UNIQUE (bucket_id, id)"));
    }();
    if (!globalIds) {
        m_db.exec(filesTableSql("files"));
        return;
    }
    // Files of an older installation: the same rows under ids unique per team.
    m_db.exec(filesTableSql("files_scoped"));
    // Columns are matched by position, seq included, so rows keep their numbers.
    m_db.exec("INSERT INTO files_scoped SELECT * FROM files");
    m_db.exec("DROP TABLE files");
    m_db.exec("ALTER TABLE files_scoped RENAME TO files");
}

std::vector<StoredFile> SqliteFileStore::filesWithId(const QString &bucketId, const QString &fileId) const
{
    // The same id may exist once per team, hence a list, in a stable order.
    static const std::string sql = file_rows::selectWhere("bucket_id = ? AND id = ? ORDER BY team_id");
    auto query = m_db.prepare(sql);
    query.bindAll({bucketId, fileId});
    std::vector<StoredFile> found;
    while (query.step())
        found.push_back(file_rows::storedFile(query));
    return found;
}

std::optional<StoredFile> SqliteFileStore::file(const FileKey &key) const
{
    static const std::string sql = file_rows::selectWhere("bucket_id = ? AND team_id = ? AND id = ?");
    auto query = m_db.prepare(sql);
    query.bindAll(file_rows::keyValues(key));
    if (!query.step())
        return std::nullopt;
    return file_rows::storedFile(query);
}

bool SqliteFileStore::insert(const StoredFile &file)
{
    return m_db.transaction([&] {
        m_db.prepare("INSERT INTO files (bucket_id, id, name, mime_type, signature, size, chunks_total, "
                     "chunks_uploaded, chunks, team_id, uploader_id, path, created_at, updated_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
            .bindAll({file.bucketId, file.id, file.name, file.mimeType, file.signature, file.size, file.chunksTotal,
                      file.chunksUploaded, file.chunks, file.teamId, file.uploaderId, file.path, file.createdAt,
                      file.updatedAt})
            .run();
        // A taken key inserts nothing and leaves the change count at 0, which becomes false here.
        return m_db.changes() > 0;
    });
}

std::optional<StoredFile> SqliteFileStore::changeChunks(const FileKey &key,
                                                        const std::function<bool(StoredFile &)> &change)
{
    return m_db.transaction([&]() -> std::optional<StoredFile> {
        std::optional<StoredFile> found = file(key);
        if (!found || !change(*found))
            return std::nullopt;
        // Only these three columns are written; anything else the callback alters would show in
        // the answer but not in the table.
        m_db.prepare("UPDATE files SET chunks = ?, chunks_uploaded = ?, updated_at = ? WHERE bucket_id = ? AND "
                     "team_id = ? AND id = ?")
            .bindAll({found->chunks, found->chunksUploaded, found->updatedAt, key.bucketId, key.teamId, key.id})
            .run();
        return found;
    });
}

void SqliteFileStore::setContentType(const FileKey &key, const QString &mimeType, const QString &signature)
{
    m_db.transaction([&] {
        // An unknown key matches no row and goes unreported; updated_at stays as it was.
        m_db.prepare("UPDATE files SET mime_type = ?, signature = ? WHERE bucket_id = ? AND team_id = ? AND id = ?")
            .bindAll({mimeType, signature, key.bucketId, key.teamId, key.id})
            .run();
    });
}

bool SqliteFileStore::remove(const FileKey &key)
{
    return m_db.transaction([&] {
        m_db.prepare("DELETE FROM files WHERE bucket_id = ? AND team_id = ? AND id = ?")
            .bindAll(file_rows::keyValues(key))
            .run();
        // False when there was no such row. Only the row is deleted here, not what lies at its
        // path.
        return m_db.changes() > 0;
    });
}

} // namespace corvalind::server
