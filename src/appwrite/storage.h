#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace corvalind::appwrite {

class Client;

// Files addressed by bucket id. The server assigns permissions and reads the MIME type from the bytes.
class Storage
{
public:
    // Larger files go up in pieces of this size, each its own request.
    static constexpr qsizetype kChunkSize = 5 * 1024 * 1024;

    explicit Storage(Client &client)
        : mClient(client)
    { }

    // The stored file ("$id", "name", "mimeType", "sizeOriginal", ...).
    QCoro::Task<Json> createFile(QString bucketId, QString name, QByteArray bytes,
                                 QString fileId = QStringLiteral("unique()"));
    QCoro::Task<Json> getFile(QString bucketId, QString fileId);
    QCoro::Task<QByteArray> download(QString bucketId, QString fileId);
    QCoro::Task<void> deleteFile(QString bucketId, QString fileId);

private:
    Client &mClient;
};

// A multipart/form-data body with the fields "fileId" and "file"; `boundary` must not occur in `bytes`.
QByteArray multipartFileBody(const QByteArray &boundary, const QString &fileId, const QString &name,
                             QByteArrayView bytes);
// The file name as it may stand inside a quoted header parameter.
QByteArray quotedFileName(const QString &name);

} // namespace corvalind::appwrite
