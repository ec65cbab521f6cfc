#include "appwrite/databases.h"

#include "appwrite/client.h"
#include "core/utils/iso_date.h"

namespace corvalind::appwrite {

namespace {

QString documentsPath(const QString &databaseId, const QString &collectionId)
{
    return QStringLiteral("/databases/%1/collections/%2/documents")
        .arg(pathSegment(databaseId), pathSegment(collectionId));
}

QString documentPath(const QString &databaseId, const QString &collectionId, const QString &documentId)
{
    return documentsPath(databaseId, collectionId) + u'/' + pathSegment(documentId);
}

} // namespace

QCoro::Task<DocumentList> Databases::listDocuments(QString databaseId, QString collectionId, QStringList queries)
{
    const Response response = co_await mClient.get(documentsPath(databaseId, collectionId), queryItems(queries));
    Json body = response.json();
    DocumentList list{jsonInt(body, "total"), {}};
    if (body.contains("documents") && body["documents"].is_array()) {
        for (Json &document : body["documents"])
            list.documents.push_back(std::move(document));
    }
    co_return list;
}

QCoro::Task<Json> Databases::getDocument(QString databaseId, QString collectionId, QString documentId,
                                         QStringList queries)
{
    const Response response = co_await mClient.get(documentPath(databaseId, collectionId, documentId),
                                                   queryItems(queries));
    co_return response.json();
}

QCoro::Task<Json> Databases::createDocument(QString databaseId, QString collectionId, QString documentId, Json data)
{
    Json body = Json::object();
    body["documentId"] = documentId.toStdString();
    body["data"] = data;
    const Response response = co_await mClient.post(documentsPath(databaseId, collectionId), std::move(body));
    co_return response.json();
}

QCoro::Task<Json> Databases::updateDocument(QString databaseId, QString collectionId, QString documentId, Json data,
                                            std::optional<QDateTime> unchangedSince)
{
    Json body = Json::object();
    body["data"] = data;
    HeaderList headers;
    if (unchangedSince)
        headers.append({"X-Appwrite-Timestamp", toBackendTimestamp(*unchangedSince).toUtf8()});
    const Response response = co_await mClient.patch(documentPath(databaseId, collectionId, documentId),
                                                     std::move(body), headers);
    co_return response.json();
}

QCoro::Task<void> Databases::deleteDocument(QString databaseId, QString collectionId, QString documentId)
{
    co_await mClient.remove(documentPath(databaseId, collectionId, documentId));
}

} // namespace corvalind::appwrite
