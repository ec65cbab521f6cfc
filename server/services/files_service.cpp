#include "server/services/files_service.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/http/api_error.h"
#include "server/storage/document_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <set>

#include <unistd.h>

namespace corvalind::server {

struct FilesService::Row
{
    QString id;
    QString bucketId;
    QString name;
    QString mimeType;
    QString signature;
    qint64 size = 0;
    qint64 chunksTotal = 1;
    qint64 chunksUploaded = 0;
    QString chunks;
    QString teamId;
    QString uploaderId;
    QString path;
    QString createdAt;
    QString updatedAt;
};

namespace {

QString stamp() { return toBackendTimestamp(Clock::nowUtc()); }

ApiError fileNotFound()
{
    return {404, QStringLiteral("storage_file_not_found"), QStringLiteral("The requested file could not be found.")};
}

ApiError invalidRange()
{
    return {416, QStringLiteral("storage_invalid_range"), QStringLiteral("The requested range is not satisfiable.")};
}

void syncToDisk(QFile &file)
{
    file.flush();
    ::fsync(file.handle());
}

QString md5Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString mimeOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("application/octet-stream");
    return QMimeDatabase().mimeTypeForData(file.read(64 * 1024)).name();
}

QString teamOf(const Caller &caller)
{
    return caller.memberships.empty() ? QString() : caller.memberships.front().teamId;
}

} // namespace

FilesService::FilesService(SqliteDatabase &db, const ProjectSchema &schema, QString filesFolder)
    : m_db(db)
    , m_schema(schema)
    , m_folder(std::move(filesFolder))
{
    QDir().mkpath(m_folder);
}

void FilesService::createTables()
{
    m_db.exec(
        "CREATE TABLE IF NOT EXISTS files (seq INTEGER PRIMARY KEY AUTOINCREMENT, bucket_id TEXT NOT NULL, "
        "id TEXT NOT NULL, name TEXT NOT NULL, mime_type TEXT NOT NULL DEFAULT '', signature TEXT NOT NULL DEFAULT '', "
        "size INTEGER NOT NULL, chunks_total INTEGER NOT NULL, chunks_uploaded INTEGER NOT NULL, "
        "chunks TEXT NOT NULL DEFAULT '[]', team_id TEXT NOT NULL, uploader_id TEXT NOT NULL, path TEXT NOT NULL, "
        "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, UNIQUE (bucket_id, id))");
}

std::optional<ContentRange> FilesService::parseContentRange(const QString &header)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes (\\d{1,15})-(\\d{1,15})/(\\d{1,15})$"));
    const auto match = pattern.match(header.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    ContentRange range{match.captured(1).toLongLong(), match.captured(2).toLongLong(), match.captured(3).toLongLong()};
    if (range.start > range.end || range.end >= range.total)
        return std::nullopt;
    return range;
}

const Bucket &FilesService::bucketFor(const Caller &caller, const std::string &bucketId) const
{
    if (caller.isGuest())
        throw ApiError::unauthorized();
    const Bucket *bucket = m_schema.bucket(bucketId);
    if (!bucket)
        throw ApiError(404, QStringLiteral("storage_bucket_not_found"),
                       QStringLiteral("Storage bucket with the requested ID could not be found."));
    if (caller.memberships.empty())
        throw ApiError::unauthorized();
    return *bucket;
}

std::optional<FilesService::Row> FilesService::row(const std::string &bucketId, const QString &fileId) const
{
    auto query = m_db.prepare(
        "SELECT id, bucket_id, name, mime_type, signature, size, chunks_total, chunks_uploaded, chunks, "
        "team_id, uploader_id, path, created_at, updated_at FROM files WHERE bucket_id = ? AND id = ?");
    query.bindAll({QString::fromStdString(bucketId), fileId});
    if (!query.step())
        return std::nullopt;
    return Row{query.text(0),    query.text(1),    query.text(2),    query.text(3), query.text(4),
               query.integer(5), query.integer(6), query.integer(7), query.text(8), query.text(9),
               query.text(10),   query.text(11),   query.text(12),   query.text(13)};
}

FilesService::Row FilesService::readableRow(const Caller &caller, const std::string &bucketId,
                                            const QString &fileId) const
{
    if (caller.isGuest()) {
        const auto found = m_schema.bucket(bucketId) ? row(bucketId, fileId) : std::nullopt;
        if (!found || !m_guestRead || !m_guestRead(bucketId, fileId, found->teamId))
            throw ApiError::unauthorized();
        return *found;
    }
    bucketFor(caller, bucketId);
    const auto found = row(bucketId, fileId);
    if (!found || !caller.isMemberOf(found->teamId))
        throw fileNotFound();
    return *found;
}

Json FilesService::fileJson(const Row &row) const
{
    Json file = Json::object();
    file["$id"] = row.id.toStdString();
    file["bucketId"] = row.bucketId.toStdString();
    file["$createdAt"] = row.createdAt.toStdString();
    file["$updatedAt"] = row.updatedAt.toStdString();
    Json permissions = Json::array();
    for (const char *action : {"read", "update", "delete"})
        permissions.push_back(QStringLiteral("%1(\"team:%2\")").arg(QLatin1String(action), row.teamId).toStdString());
    file["$permissions"] = permissions;
    file["name"] = row.name.toStdString();
    file["signature"] = row.signature.toStdString();
    file["mimeType"] = row.mimeType.toStdString();
    file["sizeOriginal"] = row.size;
    file["chunksTotal"] = row.chunksTotal;
    file["chunksUploaded"] = row.chunksUploaded;
    return file;
}

QString FilesService::newStoragePath() const
{
    QString name;
    for (int i = 0; i < 4; ++i)
        name += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return m_folder + u'/' + name;
}

Json FilesService::upload(const Caller &caller, const std::string &bucketId, const UploadRequest &request)
{
    const Bucket &bucket = bucketFor(caller, bucketId);
    const qint64 total = request.range ? request.range->total : request.bytes.size();
    if (request.bytes.isEmpty() || total == 0)
        throw ApiError(400, QStringLiteral("storage_file_empty"), QStringLiteral("Empty file passed to the endpoint."));
    if (total > bucket.maximumFileSize)
        throw ApiError(400, QStringLiteral("storage_invalid_file_size"), QStringLiteral("File size not allowed."));
    if (request.fileName.isEmpty())
        throw ApiError::argumentInvalid(QStringLiteral("Param \"file\" is not optional."));
    if (request.range && !(request.range->start == 0 && request.range->end + 1 == total))
        return uploadChunk(caller, bucket, request);
    return uploadWhole(caller, bucket, request);
}

Json FilesService::uploadWhole(const Caller &caller, const Bucket &bucket, const UploadRequest &request)
{
    QString id = request.fileId;
    if (id == u"unique()" || id.isEmpty())
        id = DocumentStore::uniqueId();
    else if (!DocumentStore::isValidId(id))
        throw ApiError::argumentInvalid(
            QStringLiteral("Invalid `fileId` param: Parameter must contain at most 36 chars."));
    const std::string bucketId = bucket.id;
    if (row(bucketId, id))
        throw ApiError(409, QStringLiteral("storage_file_already_exists"),
                       QStringLiteral("A storage file with the requested ID already exists."));
    const QString path = newStoragePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(request.bytes) != request.bytes.size() || !file.commit())
        throw std::runtime_error("could not store the file");
    try {
        m_db.transaction([&] {
            m_db.prepare("INSERT INTO files (bucket_id, id, name, mime_type, signature, size, chunks_total, "
                         "chunks_uploaded, "
                         "chunks, team_id, uploader_id, path, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, 1, "
                         "'[0]', ?, ?, ?, ?, ?)")
                .bindAll({QString::fromStdString(bucketId), id, request.fileName, mimeOf(path), md5Of(path),
                          qint64(request.bytes.size()), teamOf(caller), caller.user->id, path, stamp(), stamp()})
                .run();
        });
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return fileJson(*row(bucketId, id));
}

Json FilesService::uploadChunk(const Caller &caller, const Bucket &bucket, const UploadRequest &request)
{
    const ContentRange range = *request.range;
    const qint64 chunksTotal = (range.total + chunkSize - 1) / chunkSize;
    const qint64 index = range.start / chunkSize;
    const bool last = range.end + 1 == range.total;
    if (range.start % chunkSize != 0 || range.end - range.start + 1 != request.bytes.size() ||
        (!last && request.bytes.size() != chunkSize))
        throw invalidRange();

    QString id = request.fileId;
    if (id == u"unique()" || id.isEmpty())
        id = DocumentStore::uniqueId();
    else if (!DocumentStore::isValidId(id))
        throw ApiError::argumentInvalid(
            QStringLiteral("Invalid `fileId` param: Parameter must contain at most 36 chars."));
    const std::string bucketId = bucket.id;
    auto existing = row(bucketId, id);
    if (existing) {
        if (!caller.isMemberOf(existing->teamId))
            throw fileNotFound();
        // A chunk only ever continues an upload of the same member.
        if (existing->uploaderId != caller.user->id)
            throw ApiError(409, QStringLiteral("storage_file_already_exists"),
                           QStringLiteral("A storage file with the requested ID already exists."));
        if (existing->chunksUploaded >= existing->chunksTotal)
            throw ApiError(409, QStringLiteral("storage_file_already_exists"),
                           QStringLiteral("A storage file with the requested ID already exists."));
        if (existing->size != range.total)
            throw invalidRange();
    }
    const QString finalPath = existing ? existing->path : newStoragePath();
    const QString partPath = finalPath + QStringLiteral(".part");
    QFile part(partPath);
    if (!part.open(QIODevice::ReadWrite) || !part.seek(range.start) ||
        part.write(request.bytes) != request.bytes.size())
        throw std::runtime_error("could not store the chunk");
    syncToDisk(part);
    part.close();

    std::set<qint64> received;
    if (existing) {
        for (const auto &value : tryParseJson(existing->chunks.toUtf8()).value_or(Json::array()))
            received.insert(value.get<qint64>());
    }
    received.insert(index);
    Json chunks = Json::array();
    for (qint64 value : received)
        chunks.push_back(value);
    const QString now = stamp();
    m_db.transaction([&] {
        if (existing) {
            m_db.prepare(
                    "UPDATE files SET chunks = ?, chunks_uploaded = ?, updated_at = ? WHERE bucket_id = ? AND id = ?")
                .bindAll({QString::fromUtf8(dumpJson(chunks)), qint64(received.size()), now,
                          QString::fromStdString(bucketId), id})
                .run();
        } else {
            m_db.prepare(
                    "INSERT INTO files (bucket_id, id, name, size, chunks_total, chunks_uploaded, chunks, team_id, "
                    "uploader_id, path, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .bindAll({QString::fromStdString(bucketId), id, request.fileName, range.total, chunksTotal,
                          qint64(received.size()), QString::fromUtf8(dumpJson(chunks)), teamOf(caller), caller.user->id,
                          finalPath, now, now})
                .run();
        }
    });
    if (qint64(received.size()) == chunksTotal)
        finish(bucketId, id, partPath, finalPath);
    return fileJson(*row(bucketId, id));
}

void FilesService::finish(const std::string &bucketId, const QString &fileId, const QString &partPath,
                          const QString &finalPath)
{
    if (!QFile::rename(partPath, finalPath))
        throw std::runtime_error("could not complete the file");
    m_db.transaction([&] {
        m_db.prepare("UPDATE files SET mime_type = ?, signature = ? WHERE bucket_id = ? AND id = ?")
            .bindAll({mimeOf(finalPath), md5Of(finalPath), QString::fromStdString(bucketId), fileId})
            .run();
    });
}

Json FilesService::get(const Caller &caller, const std::string &bucketId, const QString &fileId) const
{
    return fileJson(readableRow(caller, bucketId, fileId));
}

FileContent FilesService::content(const Caller &caller, const std::string &bucketId, const QString &fileId) const
{
    const Row found = readableRow(caller, bucketId, fileId);
    if (found.chunksUploaded < found.chunksTotal)
        throw fileNotFound();
    return {found.name, found.mimeType, found.path, found.size};
}

void FilesService::remove(const Caller &caller, const std::string &bucketId, const QString &fileId)
{
    bucketFor(caller, bucketId); // a guest reads a public file, never deletes it
    const Row found = readableRow(caller, bucketId, fileId);
    m_db.transaction([&] {
        m_db.prepare("DELETE FROM files WHERE bucket_id = ? AND id = ?")
            .bindAll({QString::fromStdString(bucketId), fileId})
            .run();
    });
    QFile::remove(found.path);
    QFile::remove(found.path + QStringLiteral(".part"));
}

} // namespace corvalind::server
