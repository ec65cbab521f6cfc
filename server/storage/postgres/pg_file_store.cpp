/*
 * Stores the records of uploaded files in one PostgreSQL table, keyed by bucket, team and file id
 * together. Lookups build their SELECT through the file_rows helpers, which also turn result rows
 * into StoredFile values. Upload progress is changed by reading the row under a lock, letting the
 * caller edit it and writing it back in the same transaction. The table must be created before the
 * other calls.
 */
#include "server/storage/postgres/pg_file_store.h"

#include "server/storage/postgres/pg_database.h"

namespace corvalind::server {

namespace {

// The advisory lock the table is made under ("cvfile" in ASCII): servers that start together make it once.
constexpr qint64 kFileSchemaLock = 0x637666'696c65;

// The same file id may occur once per team within a bucket. The second index serves lookups
// without a team, where the unique index can narrow by bucket only, as the team comes before the
// id in it.
constexpr std::string_view kFileSchema = R"(
CREATE TABLE IF NOT EXISTS files (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  bucket_id text COLLATE "C" NOT NULL, id text COLLATE "C" NOT NULL, name text NOT NULL,
  mime_type text NOT NULL DEFAULT '', signature text NOT NULL DEFAULT '', size bigint NOT NULL,
  chunks_total bigint NOT NULL, chunks_uploaded bigint NOT NULL, chunks text NOT NULL DEFAULT '[]',
  team_id text COLLATE "C" NOT NULL, uploader_id text COLLATE "C" NOT NULL, path text NOT NULL,
  created_at text NOT NULL, updated_at text NOT NULL, UNIQUE (bucket_id, team_id, id));
CREATE INDEX IF NOT EXISTS files_by_id ON files (bucket_id, id);
)";

// The placeholders stand in the order bucket, team, id, which must stay the order of
// file_rows::keyValues(), since firstFile() binds those values to them. The text is built once, on
// first use.
const std::string &fileByKey()
{
    static const std::string sql = file_rows::selectWhere("bucket_id = $1 AND team_id = $2 AND id = $3");
    return sql;
}

} // namespace

PgFileStore::PgFileStore(PgDatabase &db)
    : m_db(db)
{ }

void PgFileStore::createTables()
{
    m_db.transaction([&] {
        m_db.lockUntilTransactionEnds(kFileSchemaLock);
        m_db.exec(kFileSchema);
    });
}

std::vector<StoredFile> PgFileStore::filesWithId(const QString &bucketId, const QString &fileId) const
{
    // Several teams can each have a file of this id, so the answer is a list; ordering by team
    // makes it the same each time.
    static const std::string sql = file_rows::selectWhere("bucket_id = $1 AND id = $2 ORDER BY team_id");
    return resultRows(m_db.query(sql, {bucketId, fileId}), file_rows::storedFile<PgResultRow>);
}

std::optional<StoredFile> PgFileStore::firstFile(const std::string &sql, const FileKey &key) const
{
    return firstResultRow(m_db.query(sql, file_rows::keyValues(key)), file_rows::storedFile<PgResultRow>);
}

std::optional<StoredFile> PgFileStore::file(const FileKey &key) const { return firstFile(fileByKey(), key); }

// On a conflict no row is affected, so the count tells a new file from a taken key, and the
// existing row stays as it was.
bool PgFileStore::insert(const StoredFile &file)
{
    // A taken id answers false rather than failing the statement, which would spoil a caller's transaction.
    return m_db.query("INSERT INTO files (bucket_id, id, name, mime_type, signature, size, chunks_total, "
                      "chunks_uploaded, chunks, team_id, uploader_id, path, created_at, updated_at) "
                      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) "
                      "ON CONFLICT (bucket_id, team_id, id) DO NOTHING",
                      {file.bucketId, file.id, file.name, file.mimeType, file.signature, file.size, file.chunksTotal,
                       file.chunksUploaded, file.chunks, file.teamId, file.uploaderId, file.path, file.createdAt,
                       file.updatedAt})
               .affectedRows() > 0;
}

// Answers the changed file, or nothing when the file is missing or the callback returns false; in
// both cases no UPDATE runs. Only the chunk list, the uploaded count and the update time are
// saved: an edit to another field shows in the answer but not in the table.
std::optional<StoredFile> PgFileStore::changeChunks(const FileKey &key, const std::function<bool(StoredFile &)> &change)
{
    static const std::string lockedFile = fileByKey() + " FOR UPDATE";
    return m_db.transaction([&]() -> std::optional<StoredFile> {
        // The row lock lasts until the transaction ends, so two chunks arriving together take
        // turns. Under PostgreSQL's default isolation, if both start at 2 uploaded chunks and each
        // adds one, the second waits, reads 3 and writes 4 instead of overwriting with 3.
        std::optional<StoredFile> found = firstFile(lockedFile, key);
        if (!found || !change(*found))
            return std::nullopt;
        m_db.query("UPDATE files SET chunks = $1, chunks_uploaded = $2, updated_at = $3 WHERE bucket_id = $4 AND "
                   "team_id = $5 AND id = $6",
                   {found->chunks, found->chunksUploaded, found->updatedAt, key.bucketId, key.teamId, key.id});
        return found;
    });
}

void PgFileStore::setContentType(const FileKey &key, const QString &mimeType, const QString &signature)
{
    // The two new values come first, so the key starts at $3 here and is bound by hand. The update
    // time is left unchanged.
    m_db.query("UPDATE files SET mime_type = $1, signature = $2 WHERE bucket_id = $3 AND team_id = $4 AND id = $5",
               {mimeType, signature, key.bucketId, key.teamId, key.id});
}

// Deletes just the table row and answers whether there was one; nothing is done here with what its
// path points to.
bool PgFileStore::remove(const FileKey &key)
{
    return m_db.query("DELETE FROM files WHERE bucket_id = $1 AND team_id = $2 AND id = $3", file_rows::keyValues(key))
               .affectedRows() > 0;
}

} // namespace corvalind::server
