#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvalind::appwrite {

class Client;

struct DocumentList
{
    // All matches, whatever the limit and offset.
    qint64 total = 0;
    std::vector<Json> documents;
};

// Asks for one page of a list: the list's queries with the page's limit and cursor added.
using PageRequest = std::function<QCoro::Task<DocumentList>(QStringList queries)>;

inline constexpr int kWholeReadPageSize = 100;
// The backend's totals stop here.
inline constexpr qint64 kTotalCap = 5000;

// Every document the queries match, in their order, page after page: each page starts after the last document of
// the one before, and a page that comes back short ends the read. The backend's offsets and totals stop at 5,000;
// a cursor does not, and the total is never trusted. The queries hold no limit, offset or cursor; a select gains
// "$id", which the cursor needs. `take` gets each page's documents.
QCoro::Task<void> forEachPage(PageRequest request, QStringList queries,
                              std::function<void(std::vector<Json> &page)> take, int pageSize = kWholeReadPageSize);

// Documents addressed by database id and collection id. No permissions are sent: the server decides.
class Databases
{
public:
    explicit Databases(Client &client)
        : m_client(client)
    { }

    QCoro::Task<DocumentList> listDocuments(QString databaseId, QString collectionId, QStringList queries = {});
    // appwrite::forEachPage() over a collection.
    QCoro::Task<void> forEachPage(QString databaseId, QString collectionId, QStringList queries,
                                  std::function<void(std::vector<Json> &page)> take);
    // The same, every document in one list.
    QCoro::Task<std::vector<Json>> listAllDocuments(QString databaseId, QString collectionId, QStringList queries = {});
    // How many documents the queries match: the total below the backend's cap, else every page's ids counted.
    QCoro::Task<qint64> countDocuments(QString databaseId, QString collectionId, QStringList queries);
    // The id of every document the queries match, read as pages of ids alone past the backend's cap.
    QCoro::Task<void> forEachId(QString databaseId, QString collectionId, QStringList queries,
                                std::function<void(const QString &id)> take);
    // The pages of a collection for forEachPage(); this object must outlive the read.
    PageRequest pagesOf(QString databaseId, QString collectionId);
    QCoro::Task<Json> getDocument(QString databaseId, QString collectionId, QString documentId,
                                  QStringList queries = {});
    // documentId "unique()" lets the server make the id.
    QCoro::Task<Json> createDocument(QString databaseId, QString collectionId, QString documentId, Json data);
    // Changes only the keys in `data` (null clears a key). With `unchangedSince`, the update is
    // refused (409) when the document was changed after that time.
    QCoro::Task<Json> updateDocument(QString databaseId, QString collectionId, QString documentId, Json data,
                                     std::optional<QDateTime> unchangedSince = std::nullopt);
    QCoro::Task<void> deleteDocument(QString databaseId, QString collectionId, QString documentId);

private:
    Client &m_client;
};

} // namespace corvalind::appwrite
