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

    QCoro::Task<DocumentList> listDocuments(const QString &databaseId, const QString &collectionId,
                                            const QStringList &queries = {});
    QCoro::Task<Json> getDocument(const QString &databaseId, const QString &collectionId, const QString &documentId,
                                  const QStringList &queries = {});
    // documentId "unique()" lets the server make the id.
    QCoro::Task<Json> createDocument(const QString &databaseId, const QString &collectionId, const QString &documentId,
                                     const Json &data);
    // Changes only the keys in `data` (null clears a key). With `unchangedSince`, the update is
    // refused (409) when the document was changed after that time.
    QCoro::Task<Json> updateDocument(const QString &databaseId, const QString &collectionId, const QString &documentId,
                                     const Json &data, std::optional<QDateTime> unchangedSince = std::nullopt);
    QCoro::Task<void> deleteDocument(const QString &databaseId, const QString &collectionId, const QString &documentId);

private:
    Client &mClient;
};

} // namespace corvalind::appwrite
