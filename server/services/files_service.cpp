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

// The shops' files are nobody else's business on this machine.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder = kOwnerOnly | QFileDevice::ExeOwner;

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
    QFile::setPermissions(m_folder, kOwnerOnlyFolder);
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

void FilesService::createTables()
{
    auto existing = m_db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'files'");
    const bool globalIds = existing.step() && existing.text(0).contains(QStringLiteral("UNIQUE (bucket_id, id)"));
    if (!globalIds) {
        m_db.exec(filesTableSql("files"));
        return;
    }
    // Files of an older installation: the same rows under ids unique per team.
    m_db.exec(filesTableSql("files_scoped"));
    m_db.exec("INSERT INTO files_scoped SELECT * FROM files");
    m_db.exec("DROP TABLE files");
    m_db.exec("ALTER TABLE files_scoped RENAME TO files");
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

std::vector<FilesService::Row> FilesService::rows(const std::string &bucketId, const QString &fileId) const
{
    auto query = m_db.prepare(
        "SELECT id, bucket_id, name, mime_type, signature, size, chunks_total, chunks_uploaded, chunks, "
        "team_id, uploader_id, path, created_at, updated_at FROM files WHERE bucket_id = ? AND id = ?");
    query.bindAll({QString::fromStdString(bucketId), fileId});
    std::vector<Row> found;
    while (query.step())
        found.push_back(Row{query.text(0), query.text(1), query.text(2), query.text(3), query.text(4), query.integer(5),
                            query.integer(6), query.integer(7), query.text(8), query.text(9), query.text(10),
                            query.text(11), query.text(12), query.text(13)});
    return found;
}

std::optional<FilesService::Row> FilesService::teamRow(const std::string &bucketId, const QString &fileId,
                                                       const QString &teamId) const
{
    for (Row &candidate : rows(bucketId, fileId)) {
        if (candidate.teamId == teamId)
            return std::move(candidate);
    }
    return std::nullopt;
}

FilesService::Row FilesService::readableRow(const Caller &caller, const std::string &bucketId,
                                            const QString &fileId) const
{
    if (caller.isGuest()) {
        if (m_schema.bucket(bucketId) && m_guestRead) {
            for (Row &candidate : rows(bucketId, fileId)) {
                if (m_guestRead(caller, bucketId, fileId, candidate.teamId))
                    return std::move(candidate);
            }
        }
        throw ApiError::unauthorized();
    }
    bucketFor(caller, bucketId);
    for (Row &candidate : rows(bucketId, fileId)) {
        if (caller.isMemberOf(candidate.teamId))
            return std::move(candidate);
    }
    throw fileNotFound();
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
    const QString team = teamOf(caller);
    if (teamRow(bucketId, id, team))
        throw ApiError(409, QStringLiteral("storage_file_already_exists"),
                       QStringLiteral("A storage file with the requested ID already exists."));
    const QString path = newStoragePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) ||
        file.write(request.bytes) != request.bytes.size() || !file.commit())
        throw std::runtime_error("could not store the file");
    try {
        m_db.transaction([&] {
            m_db.prepare("INSERT INTO files (bucket_id, id, name, mime_type, signature, size, chunks_total, "
                         "chunks_uploaded, "
                         "chunks, team_id, uploader_id, path, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, 1, "
                         "'[0]', ?, ?, ?, ?, ?)")
                .bindAll({QString::fromStdString(bucketId), id, request.fileName, mimeOf(path), md5Of(path),
                          qint64(request.bytes.size()), team, caller.user->id, path, stamp(), stamp()})
                .run();
        });
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return fileJson(*teamRow(bucketId, id, team));
}

Json FilesService::uploadChunk(const Caller &caller, const Bucket &bucket, const UploadRequest &request)
{
    const ContentRange range = *request.range;
    const qint64 chunksTotal = (range.total + kChunkSize - 1) / kChunkSize;
    const qint64 index = range.start / kChunkSize;
    const bool last = range.end + 1 == range.total;
    if (range.start % kChunkSize != 0 || range.end - range.start + 1 != request.bytes.size() ||
        (!last && request.bytes.size() != kChunkSize))
        throw invalidRange();

    QString id = request.fileId;
    if (id == u"unique()" || id.isEmpty())
        id = DocumentStore::uniqueId();
    else if (!DocumentStore::isValidId(id))
        throw ApiError::argumentInvalid(
            QStringLiteral("Invalid `fileId` param: Parameter must contain at most 36 chars."));
    const std::string bucketId = bucket.id;
    const QString team = teamOf(caller);
    auto existing = teamRow(bucketId, id, team);
    // A later chunk continues an upload of this team; whether another team holds the id stays unsaid.
    if (!existing && index > 0)
        throw fileNotFound();
    if (existing) {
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
    if (!part.open(QIODevice::ReadWrite) || !part.setPermissions(kOwnerOnly) || !part.seek(range.start) ||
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
            m_db.prepare("UPDATE files SET chunks = ?, chunks_uploaded = ?, updated_at = ? WHERE bucket_id = ? AND "
                         "team_id = ? AND id = ?")
                .bindAll({QString::fromUtf8(dumpJson(chunks)), qint64(received.size()), now,
                          QString::fromStdString(bucketId), team, id})
                .run();
        } else {
            m_db.prepare(
                    "INSERT INTO files (bucket_id, id, name, size, chunks_total, chunks_uploaded, chunks, team_id, "
                    "uploader_id, path, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .bindAll({QString::fromStdString(bucketId), id, request.fileName, range.total, chunksTotal,
                          qint64(received.size()), QString::fromUtf8(dumpJson(chunks)), team, caller.user->id,
                          finalPath, now, now})
                .run();
        }
    });
    if (qint64(received.size()) == chunksTotal)
        finish(bucketId, id, team, partPath, finalPath);
    return fileJson(*teamRow(bucketId, id, team));
}

void FilesService::finish(const std::string &bucketId, const QString &fileId, const QString &teamId,
                          const QString &partPath, const QString &finalPath)
{
    if (!QFile::rename(partPath, finalPath))
        throw std::runtime_error("could not complete the file");
    m_db.transaction([&] {
        m_db.prepare("UPDATE files SET mime_type = ?, signature = ? WHERE bucket_id = ? AND team_id = ? AND id = ?")
            .bindAll({mimeOf(finalPath), md5Of(finalPath), QString::fromStdString(bucketId), teamId, fileId})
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
    erase(bucketId, fileId, readableRow(caller, bucketId, fileId));
}

void FilesService::erase(const std::string &bucketId, const QString &fileId, const Row &row)
{
    m_db.transaction([&] {
        m_db.prepare("DELETE FROM files WHERE bucket_id = ? AND team_id = ? AND id = ?")
            .bindAll({QString::fromStdString(bucketId), row.teamId, fileId})
            .run();
    });
    QFile::remove(row.path);
    QFile::remove(row.path + QStringLiteral(".part"));
}

bool FilesService::removeOfTeam(const std::string &bucketId, const QString &fileId, const QString &teamId)
{
    const std::optional<Row> found = teamRow(bucketId, fileId, teamId);
    if (found)
        erase(bucketId, fileId, *found);
    return found.has_value();
}

} // namespace corvalind::server
