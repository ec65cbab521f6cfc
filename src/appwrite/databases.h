#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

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

// Documents addressed by database id and collection id. No permissions are sent: the server decides.
class Databases
{
public:
    explicit Databases(Client &client)
        : mClient(client)
    { }

    QCoro::Task<DocumentList> listDocuments(QString databaseId, QString collectionId, QStringList queries = {});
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
    Client &mClient;
};

} // namespace corvalind::appwrite
