/*
 * Builds the two-shop cast that tests start from and wraps common requests to its server. The
 * constructor makes the shops while the members are initialised, then adds the worker and signs
 * all three people in, so a test finds its sessions ready. The helpers take the session on each
 * call, so one test can send the same request as different people.
 */
#include "world.h"

namespace corvalind::testing {

World::World()
    : shopA(server.createShop(QStringLiteral("Reparatur Nord"), QStringLiteral("nord@example.com"),
                              QStringLiteral("nord-pass-1")))
    , shopB(server.createShop(QStringLiteral("Reparatur Süd"), QStringLiteral("sued@example.com"),
                              QStringLiteral("sued-pass-1")))
{
    // The account must exist before the sign-in below can open a session for it.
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
    // The arguments travel as JSON text in a string field, not as a nested object: {"a":1} becomes
    // {"body":"{\"a\":1}"}.
    const RawReply reply = http.call("POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(functionId)),
                                     session, Json{{"body", dumpJson(body).toStdString()}});
    if (reply.status != 201)
        return Json();
    // An answer that is not JSON also ends as null, so a caller cannot tell it from a failed
    // execution.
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

} // namespace corvalind::testing
