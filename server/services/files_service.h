#pragma once

#include "server/schema/project_schema.h"
#include "server/services/accounts.h"
#include "server/storage/file_store.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvalind::server {

struct ContentRange
{
    qint64 start = 0;
    qint64 end = 0; // inclusive
    qint64 total = 0;
};

struct UploadRequest
{
    QString fileId; // the form field "fileId", or the X-Appwrite-ID header of a later chunk
    QString fileName;
    QByteArray bytes;
    std::optional<ContentRange> range;
};

struct FileContent
{
    QString name;
    QString mimeType;
    QString path;
    qint64 size = 0;
};

// Files of the buckets. Contents live under server-made names in the contents folder (a file name is only
// ever shown, never used as a path); the MIME type comes from the bytes. A file belongs to the team of the
// member who uploaded it, and only that team sees it; its id is unique within that team.
//
// Servers that share one database share the folder too (a file system each of them mounts, wherever): every
// whole file is written under a name of its own and renamed into place; each chunk of an upload is written at its
// offset into the one `.part` file of its contents and synced before it is counted, and the server that counts the
// last chunk renames the `.part` into place, so the chunks may reach any of the servers.
class FilesService
{
public:
    static constexpr qint64 kChunkSize = 5 * 1024 * 1024;

    // The metadata in the server's SQLite file.
    FilesService(SqliteDatabase &db, const ProjectSchema &schema, QString filesFolder);
    FilesService(std::unique_ptr<FileStore> store, const ProjectSchema &schema, QString contentsFolder);
    ~FilesService();
    FilesService(const FilesService &) = delete;
    FilesService &operator=(const FilesService &) = delete;

    void createTables();
    Json upload(const Caller &caller, const std::string &bucketId, const UploadRequest &request);

    // A whole upload in two steps, for work off the event loop: the contents are written first, on any thread (no
    // store is touched), and the file's row is stored later where the store is written. Until then the file is
    // nobody's; what is not stored must be discarded.
    struct WrittenFile
    {
        StoredFile row;
        QString path;
    };
    WrittenFile writeWhole(const Caller &caller, const std::string &bucketId, const UploadRequest &request) const;
    // The file as upload() answers it. A row the store refuses leaves the contents, to be tried again or discarded.
    Json storeWritten(const WrittenFile &file);
    static void discard(const WrittenFile &file);
    Json get(const Caller &caller, const std::string &bucketId, const QString &fileId) const;
    FileContent content(const Caller &caller, const std::string &bucketId, const QString &fileId) const;
    void remove(const Caller &caller, const std::string &bucketId, const QString &fileId);
    // For the server's own housekeeping: deletes the file only when it belongs to the team; whether it did.
    bool removeOfTeam(const std::string &bucketId, const QString &fileId, const QString &teamId);

    static std::optional<ContentRange> parseContentRange(const QString &header);

    // Files a caller without sign-in may read besides nothing: given the caller, a bucket, a file and its owning
    // team.
    using GuestReadRule = std::function<bool(const Caller &caller, const std::string &bucketId, const QString &fileId,
                                             const QString &teamId)>;
    void setGuestReadRule(GuestReadRule rule) { m_guestRead = std::move(rule); }

private:
    const Bucket &bucketFor(const Caller &caller, const std::string &bucketId) const;
    // The bucket an upload goes to, once its size and name pass.
    const Bucket &uploadBucket(const Caller &caller, const std::string &bucketId, const UploadRequest &request) const;
    StoredFile readableFile(const Caller &caller, const std::string &bucketId, const QString &fileId) const;
    Json fileJson(const StoredFile &file) const;
    Json uploadWhole(const Caller &caller, const Bucket &bucket, const UploadRequest &request);
    // The row of a whole upload, before its contents are written.
    static StoredFile wholeRow(const Caller &caller, const Bucket &bucket, const UploadRequest &request);
    // Writes the contents and notes their type in the row; where they went.
    QString writeContents(StoredFile &file, const QByteArray &bytes) const;
    Json uploadChunk(const Caller &caller, const Bucket &bucket, const UploadRequest &request);
    // Inserts the new file's row; removes what was written for it when that fails.
    void insertWritten(const StoredFile &file, const QString &writtenPath);
    StoredFile countChunk(const StoredFile &file, const QString &partPath, qint64 index);
    // Puts the contents of an upload whose last chunk was counted here into place; the file as it is then.
    StoredFile complete(StoredFile file, qint64 lastIndex);
    QString contentsPath(const StoredFile &file) const;
    void erase(const StoredFile &file);

    std::unique_ptr<FileStore> m_store;
    const ProjectSchema &m_schema;
    QString m_folder;
    GuestReadRule m_guestRead;
};

} // namespace corvalind::server
