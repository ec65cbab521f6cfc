/*
 * Keeps each uploaded file as a row in the file store and its contents in one folder, and finds
 * both again for callers who may read them. An upload is first checked against its bucket. A body
 * that covers the whole file is written out and then gets its row. A partial one is written into a
 * `.part` file and then counted in the row, and the request that fills the count hashes the
 * `.part`, renames it into place and sets the signature. The bytes thus reach the disk before the
 * row speaks of them, and reads hold a file back until its signature is there.
 */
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

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalind::server {

namespace {

QString stamp() { return toBackendTimestamp(Clock::nowUtc()); }

// The shops' files are nobody else's business on this machine.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit to be entered; with read and write alone its owner could not open
// the files inside.
constexpr QFileDevice::Permissions kOwnerOnlyFolder = kOwnerOnly | QFileDevice::ExeOwner;

// Also the answer for a file of a team the member is not in, so an id taken elsewhere looks the
// same as a free one.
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

// 32 lower-case hex digits, the same form digestOfPart() gives, so the signature does not depend
// on how the file was uploaded.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Written under a name of its own and renamed into place once on disk: a server reading the folder sees the
// whole file or none, whichever server wrote it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // The permissions are narrowed before the first byte is written. Without commit() the
    // destructor drops the temporary file, so a throw leaves nothing new at `path`.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw std::runtime_error("could not store the file");
}

QString partPathOf(const QString &contentsPath) { return contentsPath + QStringLiteral(".part"); }

// Writes a chunk at its offset into the upload's `.part` file, whichever server it reached: distinct offsets of one
// file never collide, and a write closed after fsync is seen by the next server that opens the file. Never
// truncates, so the chunks other servers wrote stay.
void writeAt(const QString &path, const QByteArray &bytes, qint64 offset)
{
    // Whichever chunk comes first creates the file, so an existing one is no error; the mode
    // counts only at creation.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw std::runtime_error("could not store the chunk");
    qint64 written = 0;
    // pwrite() may take fewer bytes than asked, so the rest follows from where it stopped: a chunk
    // at 5242880 of which 1000000 bytes went out goes on at 6242880.
    while (written < bytes.size()) {
        const ssize_t count = ::pwrite(fd, bytes.constData() + written, std::size_t(bytes.size() - written),
                                       offset + written);
        // A signal came before anything was written; the same bytes are tried again.
        if (count < 0 && errno == EINTR)
            continue;
        // A count of zero ends the loop too, or it could spin without progress; the short total is
        // caught below.
        if (count <= 0)
            break;
        written += count;
    }
    const bool stored = written == bytes.size() && ::fsync(fd) == 0;
    // close() stands first so the descriptor is released even when the write failed. Its own
    // result counts as well, since a network file system may report a failed write only here.
    if (::close(fd) != 0 || !stored)
        throw std::runtime_error("could not store the chunk");
}

// Both ways of uploading judge the type by at most this much of the beginning, so the same bytes
// get the same type either way.
constexpr qsizetype kMimeSample = 64 * 1024;

QString mimeOfData(const QByteArray &head) { return QMimeDatabase().mimeTypeForData(head.left(kMimeSample)).name(); }

// What only the joined contents can tell; the row of an unfinished chunked upload has both empty.
struct Digest
{
    QString md5;
    QString mimeType;
};

// Reads the finished `.part` once for what its row says of it. Refused unless it holds all `size` bytes: a chunk
// cut short on its way through a shared folder would otherwise pass as the file.
Digest digestOfPart(const QString &path, qint64 size)
{
    QFile part(path);
    if (!part.open(QIODevice::ReadOnly) || part.size() != size)
        throw std::runtime_error("the file is incomplete");
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray head;
    qint64 read = 0;
    // Read block by block, so memory use stays at about a megabyte however large the file is.
    while (!part.atEnd()) {
        const QByteArray block = part.read(1024 * 1024);
        // A failed read gives an empty block while atEnd() may still be false; leaving here avoids
        // an endless loop, and the byte count below refuses the file.
        if (block.isEmpty())
            break;
        hash.addData(block);
        // Topped up over several blocks, in case the first read gives less than the sample needs.
        if (head.size() < kMimeSample)
            head += block.left(kMimeSample - head.size());
        read += block.size();
    }
    if (read != size)
        throw std::runtime_error("the file is incomplete");
    return {QString::fromLatin1(hash.result().toHex()), mimeOfData(head)};
}

// An upload goes to the member's first team, while reading accepts any of the member's teams.
// bucketFor() has refused callers without a team before an upload gets here.
QString teamOf(const Caller &caller)
{
    return caller.memberships.empty() ? QString() : caller.memberships.front().teamId;
}

// A name for new contents: random, so servers sharing the folder never pick the same one.
QString newContentsName()
{
    QString name;
    // Four 32-bit numbers make 32 hex digits. The padding keeps each at eight, so 0x2a becomes
    // 0000002a; unpadded, different draws could join to the same name.
    for (int i = 0; i < 4; ++i)
        name += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return name;
}

// `unique()` or an empty id yields a new id on every call, so the later chunks of an upload must
// send the id that the answer to the first one gave.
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

// Owns the store but only refers to the schema, which must outlive the service.
FilesService::FilesService(std::unique_ptr<FileStore> store, const ProjectSchema &schema, QString contentsFolder)
    : m_store(std::move(store))
    , m_schema(schema)
    , m_folder(std::move(contentsFolder))
{
    // An existing folder is kept, and its permissions are narrowed as well.
    QDir().mkpath(m_folder);
    QFile::setPermissions(m_folder, kOwnerOnlyFolder);
}

FilesService::~FilesService() = default;

void FilesService::createTables() { m_store->createTables(); }

std::optional<ContentRange> FilesService::parseContentRange(const QString &header)
{
    // Fifteen digits at most keep every number well inside qint64, so neither the conversion nor
    // the sums made with it later can overflow.
    static const QRegularExpression pattern(QStringLiteral("^bytes (\\d{1,15})-(\\d{1,15})/(\\d{1,15})$"));
    const auto match = pattern.match(header.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    ContentRange range{match.captured(1).toLongLong(), match.captured(2).toLongLong(), match.captured(3).toLongLong()};
    // The end is inclusive and must lie below the total: `bytes 0-9/10` passes, `bytes 0-10/10`
    // and `bytes 5-3/10` do not. A total of 0 can never pass.
    if (range.start > range.end || range.end >= range.total)
        return std::nullopt;
    return range;
}

const Bucket &FilesService::bucketFor(const Caller &caller, const std::string &bucketId) const
{
    // Guests are turned away before the bucket is looked up, so the answer does not tell them
    // which buckets exist.
    if (caller.isGuest())
        throw ApiError::unauthorized();
    const Bucket *bucket = m_schema.bucket(bucketId);
    if (!bucket)
        throw ApiError(404, QStringLiteral("storage_bucket_not_found"),
                       QStringLiteral("Storage bucket with the requested ID could not be found."));
    // Keeps rows with an empty team from being made, as teamOf() would return one for this caller.
    if (caller.memberships.empty())
        throw ApiError::unauthorized();
    return *bucket;
}

// An id is unique only within a team, so a bucket may hold several rows for it; the first one the
// caller may read is taken.
StoredFile FilesService::readableFile(const Caller &caller, const std::string &bucketId, const QString &fileId) const
{
    if (caller.isGuest()) {
        if (m_schema.bucket(bucketId) && m_guestRead) {
            for (StoredFile &candidate : m_store->filesWithId(QString::fromStdString(bucketId), fileId)) {
                if (m_guestRead(caller, bucketId, fileId, candidate.teamId))
                    return std::move(candidate);
            }
        }
        // An unknown bucket, an unknown file, a missing rule and a rule that says no all end here,
        // so a guest cannot tell them apart.
        throw ApiError::unauthorized();
    }
    // Called for its checks alone; the bucket itself is not needed.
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
    // Derived from the owning team, not stored: team t1 gives read("team:t1"), update("team:t1")
    // and delete("team:t1"). Access is decided in readableFile(), not by this list.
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

// New rows hold just the name from newContentsName(), joined here to this server's own folder, so
// each server may mount the shared folder at a different path.
QString FilesService::contentsPath(const StoredFile &file) const
{
    // Rows of older installations name the whole path.
    return QDir::isAbsolutePath(file.path) ? file.path : m_folder + u'/' + file.path;
}

const Bucket &FilesService::uploadBucket(const Caller &caller, const std::string &bucketId,
                                         const UploadRequest &request) const
{
    const Bucket &bucket = bucketFor(caller, bucketId);
    // For a chunk this is the announced size of the whole file, so one that is too large is
    // refused at its first chunk and not after many.
    const qint64 total = request.range ? request.range->total : request.bytes.size();
    if (request.bytes.isEmpty() || total == 0)
        throw ApiError(400, QStringLiteral("storage_file_empty"), QStringLiteral("Empty file passed to the endpoint."));
    if (total > bucket.maximumFileSize)
        throw ApiError(400, QStringLiteral("storage_invalid_file_size"), QStringLiteral("File size not allowed."));
    if (request.fileName.isEmpty())
        throw ApiError::argumentInvalid(QStringLiteral("Param \"file\" is not optional."));
    return bucket;
}

Json FilesService::upload(const Caller &caller, const std::string &bucketId, const UploadRequest &request)
{
    const Bucket &bucket = uploadBucket(caller, bucketId, request);
    // A range that covers the whole file needs no `.part`: `bytes 0-999/1000` has 999 + 1 == 1000
    // and goes the simple way.
    if (request.range && !(request.range->start == 0 && request.range->end + 1 == request.range->total))
        return uploadChunk(caller, bucket, request);
    return uploadWhole(caller, bucket, request);
}

StoredFile FilesService::wholeRow(const Caller &caller, const Bucket &bucket, const UploadRequest &request)
{
    // Read once, so a new row has equal creation and update times.
    const QString now = stamp();
    // Filled by position, so the order must follow the fields of StoredFile. The empty value is
    // the MIME type, which writeContents() sets; one chunk of one is already counted.
    return {fileIdOf(request),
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
}

QString FilesService::writeContents(StoredFile &file, const QByteArray &bytes) const
{
    file.mimeType = mimeOfData(bytes);
    const QString path = contentsPath(file);
    writeFile(path, bytes);
    return path;
}

Json FilesService::uploadWhole(const Caller &caller, const Bucket &bucket, const UploadRequest &request)
{
    StoredFile file = wholeRow(caller, bucket, request);
    // Spares writing contents for an id already taken. The insert still decides, since another
    // request may take the id in between.
    if (m_store->file(keyOf(file)))
        throw fileExists();
    const QString path = writeContents(file, request.bytes);
    insertWritten(file, path);
    return fileJson(file);
}

FilesService::WrittenFile FilesService::writeWhole(const Caller &caller, const std::string &bucketId,
                                                   const UploadRequest &request) const
{
    // uploadBucket() runs as an argument, so its refusals come before anything is hashed or
    // written. An id already taken shows only in storeWritten().
    WrittenFile written{wholeRow(caller, uploadBucket(caller, bucketId, request), request), {}};
    written.path = writeContents(written.row, request.bytes);
    return written;
}

Json FilesService::storeWritten(const WrittenFile &file)
{
    if (!m_store->insert(file.row))
        throw fileExists();
    return fileJson(file.row);
}

void FilesService::discard(const WrittenFile &file) { QFile::remove(file.path); }

void FilesService::insertWritten(const StoredFile &file, const QString &writtenPath)
{
    try {
        // Thrown inside the try, so a refused row and a failing store both lead to the removal.
        // The path carries a fresh random name, so no other upload's contents are hit.
        if (!m_store->insert(file))
            throw fileExists();
    } catch (...) {
        QFile::remove(writtenPath);
        throw;
    }
}

Json FilesService::uploadChunk(const Caller &caller, const Bucket &bucket, const UploadRequest &request)
{
    const ContentRange range = *request.range;
    // Rounded up: a total of 12000000 makes 3 chunks of 5242880. The third starts at 10485760, has
    // index 2 and ends the file with 1514240 bytes.
    const qint64 chunksTotal = (range.total + kChunkSize - 1) / kChunkSize;
    const qint64 index = range.start / kChunkSize;
    const bool last = range.end + 1 == range.total;
    // The index comes from the offset, so chunks must start on the grid and, unless they end the
    // file, be full; otherwise the count could be whole while the `.part` has gaps.
    if (range.start % kChunkSize != 0 || range.end - range.start + 1 != request.bytes.size() ||
        (!last && request.bytes.size() != kChunkSize))
        throw invalidRange();

    const FileKey key{QString::fromStdString(bucket.id), teamOf(caller), fileIdOf(request)};
    // The row ties the chunks together, and only the chunk at offset 0 makes one. It must be
    // stored before the others are sent, or they are answered as not found.
    const std::optional<StoredFile> existing = m_store->file(key);
    // A later chunk continues an upload of this team; whether another team holds the id stays unsaid.
    if (!existing && index > 0)
        throw fileNotFound();
    if (existing) {
        // A chunk only ever continues an upload of the same member.
        if (existing->uploaderId != caller.user->id || existing->chunksUploaded >= existing->chunksTotal)
            throw fileExists();
        // The first chunk fixed the size and with it the number of chunks; another total would not
        // fit that count.
        if (existing->size != range.total)
            throw invalidRange();
    }
    const QString now = stamp();
    // An existing row is taken as it stands, above all its contents name, which leads every chunk
    // to the same `.part`. A new row already counts this chunk, so it does not pass through
    // countChunk().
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
    // Synced before it is counted: once the count is whole, every chunk is in the `.part`.
    const QString partPath = partPathOf(contentsPath(file));
    writeAt(partPath, request.bytes, range.start);
    // A first chunk never completes an upload: one that also reached the end went to
    // uploadWhole(), so at least one more is due.
    if (!existing) {
        insertWritten(file, partPath);
        return fileJson(file);
    }
    const StoredFile counted = countChunk(file, partPath, index);
    // The count decides, not the position in the file: if chunks arrive as 0, 2, 1, the request
    // with chunk 1 completes the upload.
    if (counted.chunksUploaded < counted.chunksTotal)
        return fileJson(counted);
    return fileJson(complete(counted, index));
}

// The upload with the chunk counted, whichever server its other chunks reached.
StoredFile FilesService::countChunk(const StoredFile &file, const QString &partPath, qint64 index)
{
    // No row back means the chunk was not counted; the lookup below tells a finished upload from a
    // deleted one.
    if (std::optional<StoredFile> counted = m_store->addChunk(keyOf(file), index, stamp()))
        return std::move(*counted);
    // Completed meanwhile through another server, which may still be reading the `.part`: it stays, and a `.part`
    // a late write made anew goes with the file's delete.
    if (m_store->file(keyOf(file)))
        throw fileExists();
    QFile::remove(partPath); // deleted meanwhile: nobody reads it any more
    throw fileNotFound();
}

StoredFile FilesService::complete(StoredFile file, qint64 lastIndex)
{
    const QString path = contentsPath(file);
    try {
        // Checked before the rename, so contents that fail stay a `.part` and a chunk sent again
        // can still complete them.
        const Digest digest = digestOfPart(partPathOf(path), file.size);
        // Renamed whole into place, so a reader of the folder sees all of the contents or none.
        if (!QFile::rename(partPathOf(path), path))
            throw std::runtime_error("could not complete the file");
        file.signature = digest.md5;
        file.mimeType = digest.mimeType;
    } catch (...) {
        // Uncounted, the chunk can be sent again; counted, the upload could never finish.
        m_store->dropChunk(keyOf(file), lastIndex, stamp());
        throw;
    }
    // Comes last because content() takes a signature as the sign that the contents are in place;
    // set before the rename, it would announce a file not there yet.
    m_store->setContentType(keyOf(file), file.mimeType, file.signature);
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
    // Hands out the path and not the bytes; opening the file is left to the caller.
    return {found.name, found.mimeType, contentsPath(found), found.size};
}

void FilesService::remove(const Caller &caller, const std::string &bucketId, const QString &fileId)
{
    bucketFor(caller, bucketId); // a guest reads a public file, never deletes it
    erase(readableFile(caller, bucketId, fileId));
}

void FilesService::erase(const StoredFile &file)
{
    // The row goes first: lookups stop finding the file, and a chunk still being written finds no
    // row in countChunk() and removes its `.part`.
    m_store->remove(keyOf(file));
    const QString path = contentsPath(file);
    // Usually only one of the two files exists; QFile::remove() just returns false for the other.
    QFile::remove(path);
    QFile::remove(partPathOf(path)); // an unfinished upload, or a late chunk's write
}

bool FilesService::removeOfTeam(const std::string &bucketId, const QString &fileId, const QString &teamId)
{
    // No caller is checked here. The team is part of the key, so another team's file with the same
    // id is not found and stays.
    const std::optional<StoredFile> found = m_store->file({QString::fromStdString(bucketId), teamId, fileId});
    if (found)
        erase(*found);
    return found.has_value();
}

} // namespace corvalind::server
