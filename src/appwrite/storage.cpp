/*
 * Uploads, reads and deletes bucket files through the client's HTTP calls. createFile() cuts the
 * bytes into pieces of at most kChunkSize, wraps each in a multipart body with a fresh boundary
 * and sends them one after another, since later pieces need the id from an earlier answer. The
 * coroutines take their arguments by value, so these outlive every suspension; the client must
 * outlive them as well.
 */
#include "appwrite/storage.h"

#include "appwrite/client.h"

#include <QRandomGenerator>

namespace corvalind::appwrite {

namespace {

QString filesPath(const QString &bucketId)
{
    return QStringLiteral("/storage/buckets/%1/files").arg(pathSegment(bucketId));
}

QString filePath(const QString &bucketId, const QString &fileId)
{
    return filesPath(bucketId) + u'/' + pathSegment(fileId);
}

QByteArray randomBoundary()
{
    // 24 bytes are filled as six 32-bit numbers and give 48 hex digits; with the 13-character
    // prefix the boundary has 61 characters, within the 70 that multipart allows.
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    return "----corvalind" + random.toHex();
}

QByteArray formField(const QByteArray &boundary, const QByteArray &disposition)
{
    // Ends after one header line: the caller adds either another header or the blank line that
    // starts the content.
    return "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n";
}

} // namespace

QByteArray quotedFileName(const QString &name)
{
    // A quoted string: backslash and quote escaped with a backslash, as the receiving side unescapes
    // them; line breaks cannot stand in a header at all.
    QByteArray quoted = name.toUtf8();
    // Backslashes go first, or those added before quotes would be doubled in turn: a"b\c becomes
    // a\"b\\c.
    quoted.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', "%0D").replace('\n', "%0A");
    return quoted;
}

QByteArray multipartFileBody(const QByteArray &boundary, const QString &fileId, const QString &name,
                             QByteArrayView bytes)
{
    QByteArray body;
    body.reserve(bytes.size() + 512);
    body += formField(boundary, "name=\"fileId\"") + "\r\n" + fileId.toUtf8() + "\r\n";
    body += formField(boundary, "name=\"file\"; filename=\"" + quotedFileName(name) + '"');
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<Json> Storage::createFile(QString bucketId, QString name, QByteArray bytes, QString fileId)
{
    // Taken before the first suspension, so the loop does not reach through the Storage object
    // afterwards.
    Client &client = mClient;
    const qsizetype total = bytes.size();
    QString uploadId;
    Json file;
    qsizetype start = 0;
    // Runs at least once, so an empty file is still sent, as one request with no bytes.
    do {
        const qsizetype length = std::min(kChunkSize, total - start);
        const QByteArray boundary = randomBoundary();
        Request request{.method = "POST",
                        .path = filesPath(bucketId),
                        .body = multipartFileBody(boundary, fileId, name, QByteArrayView(bytes).sliced(start, length)),
                        .contentType = "multipart/form-data; boundary=" + boundary};
        // A file of exactly kChunkSize goes up whole, without a range. 12 MiB (12582912 bytes)
        // makes three pieces: 0-5242879, 5242880-10485759 and 10485760-12582911, the end being
        // inclusive.
        if (total > kChunkSize) {
            request.headers.append(
                {"Content-Range",
                 QStringLiteral("bytes %1-%2/%3").arg(start).arg(start + length - 1).arg(total).toLatin1()});
            if (!uploadId.isEmpty())
                request.headers.append({"X-Appwrite-ID", uploadId.toUtf8()});
        }
        const Response response = co_await client.call(std::move(request));
        file = response.json();
        uploadId = jsonString(file, "$id");
        start += length;
    } while (start < total);
    co_return file;
}

QCoro::Task<Json> Storage::getFile(QString bucketId, QString fileId)
{
    const Response response = co_await mClient.get(filePath(bucketId, fileId));
    co_return response.json();
}

QCoro::Task<QByteArray> Storage::download(QString bucketId, QString fileId)
{
    Response response = co_await mClient.get(filePath(bucketId, fileId) + QStringLiteral("/download"));
    // Moved explicitly, because a member of a local variable is not moved by co_return on its own.
    co_return std::move(response.body);
}

QCoro::Task<void> Storage::deleteFile(QString bucketId, QString fileId)
{
    co_await mClient.remove(filePath(bucketId, fileId));
}

} // namespace corvalind::appwrite
