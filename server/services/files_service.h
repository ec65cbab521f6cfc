#pragma once

#include "server/schema/project_schema.h"
#include "server/services/accounts.h"
#include "server/storage/sqlite.h"

#include <functional>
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

// Files of the buckets. Contents live under server-made names in the data folder (a file name is only
// ever shown, never used as a path); the MIME type comes from the bytes. A file belongs to the team of the
// member who uploaded it, and only that team sees it; its id is unique within that team.
class FilesService
{
public:
    static constexpr qint64 kChunkSize = 5 * 1024 * 1024;

    FilesService(SqliteDatabase &db, const ProjectSchema &schema, QString filesFolder);

    void createTables();
    Json upload(const Caller &caller, const std::string &bucketId, const UploadRequest &request);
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
    struct Row;
    const Bucket &bucketFor(const Caller &caller, const std::string &bucketId) const;
    std::vector<Row> rows(const std::string &bucketId, const QString &fileId) const; // one per team at most
    std::optional<Row> teamRow(const std::string &bucketId, const QString &fileId, const QString &teamId) const;
    Row readableRow(const Caller &caller, const std::string &bucketId, const QString &fileId) const;
    Json fileJson(const Row &row) const;
    Json uploadWhole(const Caller &caller, const Bucket &bucket, const UploadRequest &request);
    Json uploadChunk(const Caller &caller, const Bucket &bucket, const UploadRequest &request);
    void finish(const std::string &bucketId, const QString &fileId, const QString &teamId, const QString &partPath,
                const QString &finalPath);
    QString newStoragePath() const;
    void erase(const std::string &bucketId, const QString &fileId, const Row &row);

    SqliteDatabase &m_db;
    const ProjectSchema &m_schema;
    QString m_folder;
    GuestReadRule m_guestRead;
};

} // namespace corvalind::server
