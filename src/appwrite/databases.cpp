/*
 * Reads and changes documents through a Client, unpacking the JSON answers. Reads of whole lists
 * rest on the free forEachPage(): it fetches a page, notes its ids, hands the documents over and
 * continues after the last id until a page comes back short. The Databases methods feed it with
 * pagesOf(), which turns a list of queries into a listDocuments() call. forEachId() runs the same
 * loop on ids alone, and countDocuments() falls back on it when the reported total has reached the
 * cap.
 */
#include "appwrite/databases.h"

#include "appwrite/client.h"
#include "appwrite/exception.h"
#include "appwrite/query.h"
#include "core/utils/iso_date.h"

#include <algorithm>

namespace corvalind::appwrite {

namespace {

QString documentsPath(const QString &databaseId, const QString &collectionId)
{
    // Both ids go into one arg() call, which fills the places in a single pass. With chained
    // calls, a "%20" in an encoded first id could be taken for a place marker.
    return QStringLiteral("/databases/%1/collections/%2/documents")
        .arg(pathSegment(databaseId), pathSegment(collectionId));
}

QString documentPath(const QString &databaseId, const QString &collectionId, const QString &documentId)
{
    return documentsPath(databaseId, collectionId) + u'/' + pathSegment(documentId);
}

bool isSelect(const QString &query) { return jsonString(Query::toObject(query), "method") == u"select"; }

// The page after the last of these documents (the ids of the page before, in its order) that is still there: a
// document deleted since it was read is no place to start from. Fails when every one of them is gone.
QCoro::Task<DocumentList> pageAfter(PageRequest request, QStringList queries, QStringList read)
{
    // Example: the page before held a, b, c and c has been deleted since. The cursor at c is
    // refused, the next try starts after b, and the page still begins with d.
    for (;;) {
        // A fresh copy for each try, so that a refused cursor does not stay in the queries beside
        // the next one.
        QStringList page = queries;
        page << Query::cursorAfter(read.last());
        try {
            co_return co_await request(std::move(page));
        } catch (const AppwriteException &error) {
            // Other failures pass through unchanged. The last remaining id is not dropped either,
            // so read.last() has an element on every round.
            if (error.type() != u"general_cursor_not_found" || read.size() == 1)
                throw;
        }
        // Done after the handler because co_await is not allowed inside a catch block; the loop
        // makes the next request.
        read.removeLast();
    }
}

} // namespace

QCoro::Task<void> forEachPage(PageRequest request, QStringList queries,
                              std::function<void(std::vector<Json> &page)> take, int pageSize)
{
    // Each query text is parsed here, so one that is not JSON throws before a request is sent.
    if (std::any_of(queries.begin(), queries.end(), isSelect))
        queries << Query::select({QStringLiteral("$id")});
    queries << Query::limit(pageSize);
    DocumentList page = co_await request(queries);
    for (;;) {
        // The count and the ids are taken before take() runs, because take() may move the
        // documents out of the page, as listAllDocuments() does.
        const qsizetype received = qsizetype(page.documents.size());
        QStringList read;
        for (const Json &document : page.documents)
            read << jsonString(document, "$id");
        take(page.documents);
        // With 250 matches and pages of 100, the read ends after 100, 100 and 50. With 200 it
        // needs a third, empty page, so take() must accept an empty one. pageSize must be at least
        // 1: then an empty page stops here and pageAfter() gets at least one id.
        if (received < pageSize)
            co_return;
        page = co_await pageAfter(request, queries, std::move(read));
    }
}

PageRequest Databases::pagesOf(QString databaseId, QString collectionId)
{
    // The ids are copied into the lambda, while this is held as a bare pointer. The lambda only
    // passes on the task of listDocuments(), which keeps its own copies of the arguments.
    return [this, databaseId, collectionId](QStringList queries) {
        return listDocuments(databaseId, collectionId, std::move(queries));
    };
}

QCoro::Task<void> Databases::forEachPage(QString databaseId, QString collectionId, QStringList queries,
                                         std::function<void(std::vector<Json> &page)> take)
{
    // Qualified because the member of the same name hides the free function.
    co_await appwrite::forEachPage(pagesOf(databaseId, collectionId), std::move(queries), std::move(take));
}

QCoro::Task<qint64> Databases::countDocuments(QString databaseId, QString collectionId, QStringList queries)
{
    // The limit goes on a copy: the full count below needs the queries without one. One document
    // is enough, since only the total is read.
    QStringList first = queries;
    first << Query::limit(1);
    const DocumentList page = co_await listDocuments(databaseId, collectionId, first);
    // A total of 4,999 is exact, but 5,000 may stand for 5,000 or 12,000. The latter is counted in
    // 12 full pages of ids and an empty one.
    if (page.total < kTotalCap)
        co_return page.total;
    qint64 counted = 0;
    co_await forEachId(databaseId, collectionId, std::move(queries), [&counted](const QString &) { ++counted; });
    co_return counted;
}

QCoro::Task<void> Databases::forEachId(QString databaseId, QString collectionId, QStringList queries,
                                       std::function<void(const QString &id)> take)
{
    queries << Query::select({QStringLiteral("$id")});
    // Ids alone are small: long pages keep the read of a large shop to few requests.
    constexpr int kIdPageSize = 1000;
    // Capturing take by reference holds because this coroutine's frame, which owns it, stays alive
    // until the read is over.
    co_await appwrite::forEachPage(
        pagesOf(databaseId, collectionId), std::move(queries),
        [&take](std::vector<Json> &ids) {
            for (const Json &id : ids)
                take(jsonString(id, "$id"));
        },
        kIdPageSize);
}

QCoro::Task<std::vector<Json>> Databases::listAllDocuments(QString databaseId, QString collectionId,
                                                           QStringList queries)
{
    // Filled in list order. When a later page fails, the exception discards what was gathered, so
    // the caller gets all documents or none.
    std::vector<Json> all;
    co_await forEachPage(databaseId, collectionId, std::move(queries), [&all](std::vector<Json> &page) {
        all.insert(all.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    });
    co_return all;
}

QCoro::Task<DocumentList> Databases::listDocuments(QString databaseId, QString collectionId, QStringList queries)
{
    const Response response = co_await m_client.get(documentsPath(databaseId, collectionId), queryItems(queries));
    Json body = response.json();
    DocumentList list{jsonInt(body, "total"), {}};
    // An answer without a "documents" array gives an empty list, not a failure; forEachPage()
    // takes that as the end.
    if (body.contains("documents") && body["documents"].is_array()) {
        for (Json &document : body["documents"])
            list.documents.push_back(std::move(document));
    }
    co_return list;
}

QCoro::Task<Json> Databases::getDocument(QString databaseId, QString collectionId, QString documentId,
                                         QStringList queries)
{
    const Response response = co_await m_client.get(documentPath(databaseId, collectionId, documentId),
                                                    queryItems(queries));
    co_return response.json();
}

QCoro::Task<Json> Databases::createDocument(QString databaseId, QString collectionId, QString documentId, Json data)
{
    Json body = Json::object();
    // The id travels in the body here, so unlike in a path it is not encoded.
    body["documentId"] = documentId.toStdString();
    body["data"] = data;
    const Response response = co_await m_client.post(documentsPath(databaseId, collectionId), std::move(body));
    co_return response.json();
}

QCoro::Task<Json> Databases::updateDocument(QString databaseId, QString collectionId, QString documentId, Json data,
                                            std::optional<QDateTime> unchangedSince)
{
    Json body = Json::object();
    body["data"] = data;
    HeaderList headers;
    // Without the header the update carries no condition and applies whatever was changed in
    // between.
    if (unchangedSince)
        headers.append({"X-Appwrite-Timestamp", toBackendTimestamp(*unchangedSince).toUtf8()});
    const Response response = co_await m_client.patch(documentPath(databaseId, collectionId, documentId),
                                                      std::move(body), headers);
    co_return response.json();
}

QCoro::Task<void> Databases::deleteDocument(QString databaseId, QString collectionId, QString documentId)
{
    // The answer's content is not needed: a refusal already throws from the client, so a normal
    // return means it was accepted.
    co_await m_client.remove(documentPath(databaseId, collectionId, documentId));
}

} // namespace corvalind::appwrite
