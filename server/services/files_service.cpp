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

namespace corvalind::server {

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

ApiError fileExists()
{
    return {409, QStringLiteral("storage_file_already_exists"),
            QStringLiteral("A storage file with the requested ID already exists.")};
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Written under a name of its own and renamed into place once on disk: a server reading the folder sees the
// whole file or none, whichever server wrote it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw std::runtime_error("could not store the file");
}

QString chunkPathOf(const QString &contentsPath, qint64 index)
{
    return contentsPath + QStringLiteral(".chunk") + QString::number(index);
}

// Joins the upload's chunk files into its contents, in order; the MD5 of what it wrote.
QString joinChunks(const QString &contentsPath, qint64 chunks, qint64 size)
{
    QSaveFile joined(contentsPath);
    if (!joined.open(QIODevice::WriteOnly) || !joined.setPermissions(kOwnerOnly))
        throw std::runtime_error("could not complete the file");
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (qint64 index = 0; index < chunks; ++index) {
        QFile chunk(chunkPathOf(contentsPath, index));
        if (!chunk.open(QIODevice::ReadOnly))
            throw std::runtime_error("a chunk of the file is missing");
        const QByteArray bytes = chunk.readAll();
        hash.addData(bytes);
        if (joined.write(bytes) != bytes.size())
            throw std::runtime_error("could not complete the file");
    }
    // A chunk cut short on its way through a shared folder would otherwise pass as the file.
    if (joined.size() != size || !joined.commit())
        throw std::runtime_error("could not complete the file");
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

// A name for new contents: random, so servers sharing the folder never pick the same one.
QString newContentsName()
{
    QString name;
    for (int i = 0; i < 4; ++i)
        name += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return name;
}

QString fileIdOf(const UploadRequest &request)
{
    const QString &id = request.fileId;
    if (id == u"unique()" || id.isEmpty())
        return DocumentStore::uniqueId();
    if (!DocumentStore::isValidId(id))
        throw ApiError::argumentInvalid(
            QStringLiteral("Invalid `fileId` param: Parameter must contain at most 36 chars."));
    return id;
}

FileKey keyOf(const StoredFile &file) { return {file.bucketId, file.teamId, file.id}; }

} // namespace

FilesService::FilesService(SqliteDatabase &db, const ProjectSchema &schema, QString filesFolder)
    : FilesService(std::make_unique<SqliteFileStore>(db), schema, std::move(filesFolder))
{ }

FilesService::FilesService(std::unique_ptr<FileStore> store, const ProjectSchema &schema, QString contentsFolder)
    : m_store(std::move(store))
    , m_schema(schema)
    , m_folder(std::move(contentsFolder))
{
    QDir().mkpath(m_folder);
    QFile::setPermissions(m_folder, kOwnerOnlyFolder);
}

FilesService::~FilesService() = default;

void FilesService::createTables() { m_store->createTables(); }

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

StoredFile FilesService::readableFile(const Caller &caller, const std::string &bucketId, const QString &fileId) const
{
    if (caller.isGuest()) {
        if (m_schema.bucket(bucketId) && m_guestRead) {
            for (StoredFile &candidate : m_store->filesWithId(QString::fromStdString(bucketId), fileId)) {
                if (m_guestRead(caller, bucketId, fileId, candidate.teamId))
                    return std::move(candidate);
            }
        }
        throw ApiError::unauthorized();
    }
    bucketFor(caller, bucketId);
    for (StoredFile &candidate : m_store->filesWithId(QString::fromStdString(bucketId), fileId)) {
        if (caller.isMemberOf(candidate.teamId))
            return std::move(candidate);
    }
    throw fileNotFound();
}

Json FilesService::fileJson(const StoredFile &row) const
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

QString FilesService::contentsPath(const StoredFile &file) const
{
    // Rows of older installations name the whole path.
    return QDir::isAbsolutePath(file.path) ? file.path : m_folder + u'/' + file.path;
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
    const QString now = stamp();
    StoredFile file{fileIdOf(request),
                    QString::fromStdString(bucket.id),
                    request.fileName,
                    {},
                    md5Of(request.bytes),
                    request.bytes.size(),
                    1,
                    1,
                    QStringLiteral("[0]"),
                    teamOf(caller),
                    caller.user->id,
                    newContentsName(),
                    now,
                    now};
    if (m_store->file(keyOf(file)))
        throw fileExists();
    const QString path = contentsPath(file);
    writeFile(path, request.bytes);
    file.mimeType = mimeOf(path);
    try {
        if (!m_store->insert(file))
            throw fileExists();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return fileJson(file);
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

    const FileKey key{QString::fromStdString(bucket.id), teamOf(caller), fileIdOf(request)};
    const std::optional<StoredFile> existing = m_store->file(key);
    // A later chunk continues an upload of this team; whether another team holds the id stays unsaid.
    if (!existing && index > 0)
        throw fileNotFound();
    if (existing) {
        // A chunk only ever continues an upload of the same member.
        if (existing->uploaderId != caller.user->id || existing->chunksUploaded >= existing->chunksTotal)
            throw fileExists();
        if (existing->size != range.total)
            throw invalidRange();
    }
    const QString now = stamp();
    const StoredFile file = existing.value_or(StoredFile{key.id,
                                                         key.bucketId,
                                                         request.fileName,
                                                         {},
                                                         {},
                                                         range.total,
                                                         chunksTotal,
                                                         1,
                                                         QStringLiteral("[%1]").arg(index),
                                                         key.teamId,
                                                         caller.user->id,
                                                         newContentsName(),
                                                         now,
                                                         now});
    const QString chunkPath = chunkPathOf(contentsPath(file), index);
    writeFile(chunkPath, request.bytes);
    if (!existing) {
        if (!m_store->insert(file)) {
            QFile::remove(chunkPath);
            throw fileExists();
        }
        return fileJson(file);
    }
    const StoredFile counted = countChunk(file, chunkPath, index);
    if (counted.chunksUploaded < counted.chunksTotal)
        return fileJson(counted);
    return fileJson(complete(counted, index));
}

// The upload with the chunk counted, whichever server its other chunks reached.
StoredFile FilesService::countChunk(const StoredFile &file, const QString &chunkPath, qint64 index)
{
    if (std::optional<StoredFile> counted = m_store->addChunk(keyOf(file), index, stamp()))
        return std::move(*counted);
    // Completed meanwhile through another server, which joins the chunks and removes them: this one stays.
    if (m_store->file(keyOf(file)))
        throw fileExists();
    QFile::remove(chunkPath);
    throw fileNotFound();
}

StoredFile FilesService::complete(StoredFile file, qint64 lastIndex)
{
    const QString path = contentsPath(file);
    try {
        file.signature = joinChunks(path, file.chunksTotal, file.size);
    } catch (...) {
        // Uncounted, the chunk can be sent again; counted, the upload could never finish.
        m_store->dropChunk(keyOf(file), lastIndex, stamp());
        throw;
    }
    file.mimeType = mimeOf(path);
    m_store->setContentType(keyOf(file), file.mimeType, file.signature);
    for (qint64 index = 0; index < file.chunksTotal; ++index)
        QFile::remove(chunkPathOf(path, index));
    return file;
}

Json FilesService::get(const Caller &caller, const std::string &bucketId, const QString &fileId) const
{
    return fileJson(readableFile(caller, bucketId, fileId));
}

FileContent FilesService::content(const Caller &caller, const std::string &bucketId, const QString &fileId) const
{
    const StoredFile found = readableFile(caller, bucketId, fileId);
    // The last chunk's server writes the signature once the joined contents are in place.
    if (found.chunksUploaded < found.chunksTotal || found.signature.isEmpty())
        throw fileNotFound();
    return {found.name, found.mimeType, contentsPath(found), found.size};
}

void FilesService::remove(const Caller &caller, const std::string &bucketId, const QString &fileId)
{
    bucketFor(caller, bucketId); // a guest reads a public file, never deletes it
    erase(readableFile(caller, bucketId, fileId));
}

void FilesService::erase(const StoredFile &file)
{
    m_store->remove(keyOf(file));
    const QString path = contentsPath(file);
    QFile::remove(path);
    for (qint64 index = 0; index < file.chunksTotal; ++index)
        QFile::remove(chunkPathOf(path, index));
    QFile::remove(path + QStringLiteral(".part")); // an unfinished upload of an older version
}

bool FilesService::removeOfTeam(const std::string &bucketId, const QString &fileId, const QString &teamId)
{
    const std::optional<StoredFile> found = m_store->file({QString::fromStdString(bucketId), teamId, fileId});
    if (found)
        erase(*found);
    return found.has_value();
}

} // namespace corvalind::server
