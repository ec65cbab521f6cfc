#pragma once

#include "server/storage/sqlite.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace corvalind::server {

// A file of a bucket as its metadata keeps it. Its contents are a file of the contents folder named `path` (a
// name within that folder; rows of older installations hold the whole path).
struct StoredFile
{
    QString id;
    QString bucketId;
    QString name;
    QString mimeType;
    QString signature;
    qint64 size = 0;
    qint64 chunksTotal = 1;
    qint64 chunksUploaded = 0;
    QString chunks; // the indexes of the chunks received, a JSON array
    QString teamId;
    QString uploaderId;
    QString path;
    QString createdAt;
    QString updatedAt;
};

// A file id is unique within the team that uploaded it, per bucket.
struct FileKey
{
    QString bucketId;
    QString teamId;
    QString id;
};

// The metadata of the buckets' files: in the server's SQLite file (SqliteFileStore) or in the PostgreSQL database
// servers share (PgFileStore). Files go in and come out as typed rows; no SQL text crosses this interface. A
// chunk is counted under the row's lock, so chunks of one upload that arrive at different servers all count.
class FileStore
{
public:
    virtual ~FileStore() = default;

    virtual void createTables() = 0;

    // The bucket's files of that id, one per team at most, ordered by team.
    virtual std::vector<StoredFile> filesWithId(const QString &bucketId, const QString &fileId) const = 0;
    virtual std::optional<StoredFile> file(const FileKey &key) const = 0;
    // False when the team has a file of that id in the bucket already; nothing is written then.
    virtual bool insert(const StoredFile &file) = 0;
    // Counts the chunk (once, however often it arrives) and answers the file as it is then; nothing when the file
    // is gone or had all its chunks already.
    std::optional<StoredFile> addChunk(const FileKey &key, qint64 index, const QString &stamp);
    // Takes the chunk back, for a completion that failed: the upload's last chunk may then be sent again.
    void dropChunk(const FileKey &key, qint64 index, const QString &stamp);
    // What the completed contents are, read from them.
    virtual void setContentType(const FileKey &key, const QString &mimeType, const QString &signature) = 0;
    // False when there was no such file.
    virtual bool remove(const FileKey &key) = 0;
    // In one transaction: reads the file under its lock, lets `change` alter its chunks and writes them back
    // (chunks, chunksUploaded, updatedAt) when it answers true. The file as written, or nothing. What addChunk()
    // and dropChunk() stand on, and what a store that wraps another hands on.
    virtual std::optional<StoredFile> changeChunks(const FileKey &key,
                                                   const std::function<bool(StoredFile &)> &change) = 0;

protected:
    FileStore() = default;
    FileStore(const FileStore &) = default;
    FileStore &operator=(const FileStore &) = default;
    FileStore(FileStore &&) = default;
    FileStore &operator=(FileStore &&) = default;
};

// Reads the columns both sides select alike, from a row of either (text(i), integer(i)).
namespace file_rows {

// The columns every read of a file selects, in the order storedFile() reads them.
inline constexpr const char *kColumns = "id, bucket_id, name, mime_type, signature, size, chunks_total, "
                                        "chunks_uploaded, chunks, team_id, uploader_id, path, created_at, updated_at";

// A statement that reads files, as the side writes its condition.
std::string selectWhere(const char *condition);
// The key's values in the order the conditions name them: bucket_id, team_id, id.
std::vector<SqlValue> keyValues(const FileKey &key);

template <typename Row>
StoredFile storedFile(const Row &row)
{
    return {row.text(0),    row.text(1), row.text(2), row.text(3),  row.text(4),  row.integer(5), row.integer(6),
            row.integer(7), row.text(8), row.text(9), row.text(10), row.text(11), row.text(12),   row.text(13)};
}

} // namespace file_rows

// The files' metadata in the server's SQLite file, beside the documents; its writes join a transaction the caller
// runs. The connection's only writer, so a read before a write sees what that write changes.
class SqliteFileStore final : public FileStore
{
public:
    explicit SqliteFileStore(SqliteDatabase &db)
        : m_db(db)
    { }

    void createTables() override;
    std::vector<StoredFile> filesWithId(const QString &bucketId, const QString &fileId) const override;
    std::optional<StoredFile> file(const FileKey &key) const override;
    bool insert(const StoredFile &file) override;
    void setContentType(const FileKey &key, const QString &mimeType, const QString &signature) override;
    bool remove(const FileKey &key) override;
    std::optional<StoredFile> changeChunks(const FileKey &key,
                                           const std::function<bool(StoredFile &)> &change) override;

private:
    SqliteDatabase &m_db;
};

} // namespace corvalind::server
