#include "world.h"

namespace corvalind::testing {

World::World()
    : shopA(server.createShop(QStringLiteral("Reparatur Nord"), QStringLiteral("nord@example.com"),
                              QStringLiteral("nord-pass-1")))
    , shopB(server.createShop(QStringLiteral("Reparatur Süd"), QStringLiteral("sued@example.com"),
                              QStringLiteral("sued-pass-1")))
{
    server.createStaff(shopA, QStringLiteral("werker@example.com"), QStringLiteral("werker-pass"),
                       QStringLiteral("Wera Werker"), false);
    workerA = http.signIn(QStringLiteral("werker@example.com"), QStringLiteral("werker-pass"));
    ownerA = http.signIn(shopA.ownerEmail, shopA.ownerPassword);
    ownerB = http.signIn(shopB.ownerEmail, shopB.ownerPassword);
}

QString World::documentsPath(const QString &database, const QString &collection)
{
    return QStringLiteral("/databases/%1/collections/%2/documents").arg(database, collection);
}

Json World::runFunction(const char *functionId, const Json &body, const QString &session)
{
    const RawReply reply = http.call("POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(functionId)),
                                     session, Json{{"body", dumpJson(body).toStdString()}});
    if (reply.status != 201)
        return Json();
    return tryParseJson(QByteArray::fromStdString(reply.json().value("responseBody", std::string()))).value_or(Json());
}

RawReply World::upload(const QString &session, const QString &bucket, const QString &fileName, const QByteArray &bytes,
                       const QString &fileId, Headers extra)
{
    return uploadFile(http, server.projectId(), {session, bucket, fileName}, bytes, fileId, std::move(extra));
}

RawReply World::uploadChunked(const QString &session, const QString &bucket, const QString &fileName,
                              const QByteArray &bytes)
{
    return uploadFileChunked(http, server.projectId(), {session, bucket, fileName}, bytes);
}

RawReply uploadFile(RawHttp &http, const QString &projectId, const UploadTarget &target, const QByteArray &bytes,
                    const QString &fileId, Headers extra)
{
    const QString &session = target.session;
    const QByteArray boundary = "----corvalindtestboundary7MA4YWxkTrZu0gW";
    QByteArray body;
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"fileId\"\r\n\r\n" + fileId.toUtf8() + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
        target.fileName.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
    body += "--" + boundary + "--\r\n";
    extra.emplace_back("X-Appwrite-Project", projectId.toUtf8());
    extra.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    if (!session.isEmpty())
        extra.emplace_back("X-Appwrite-Session", session.toUtf8());
    return http.send("POST", QStringLiteral("/storage/buckets/%1/files").arg(target.bucket), extra, body);
}

RawReply uploadFileChunked(RawHttp &http, const QString &projectId, const UploadTarget &target, const QByteArray &bytes)
{
    constexpr qsizetype kChunk = 5 * 1024 * 1024;
    if (bytes.size() <= kChunk)
        return uploadFile(http, projectId, target, bytes);
    RawReply reply;
    QString id;
    for (qsizetype start = 0; start < bytes.size(); start += kChunk) {
        const qsizetype end = std::min(start + kChunk, bytes.size()) - 1;
        Headers headers{{"Content-Range",
                         QByteArray("bytes ") + QByteArray::number(start) + '-' + QByteArray::number(end) + '/' +
                             QByteArray::number(bytes.size())}};
        if (!id.isEmpty())
            headers.emplace_back("X-Appwrite-ID", id.toUtf8());
        reply = uploadFile(http, projectId, target, bytes.mid(start, end - start + 1), QStringLiteral("unique()"),
                           headers);
        if (reply.status != 201)
            return reply;
        id = toQString(reply.json()["$id"].get<std::string>());
    }
    return reply;
}

} // namespace corvalind::testing
