#include "server/realtime/event_names.h"

namespace corvalind::server {

QStringList documentEventNames(const QString &databaseId, const QString &collectionId, const QString &documentId,
                               const QString &action)
{
    const QString any = QStringLiteral("*");
    QStringList names;
    for (const QString &database : {databaseId, any}) {
        for (const QString &collection : {collectionId, any}) {
            const QString prefix = QStringLiteral("databases.%1.collections.%2").arg(database, collection);
            for (const QString &document : {documentId, any}) {
                const QString documentName = prefix + QStringLiteral(".documents.") + document;
                names << documentName + u'.' + action << documentName;
            }
            names << prefix;
        }
        names << QStringLiteral("databases.") + database;
    }
    return names;
}

QStringList documentChannels(const QString &databaseId, const QString &collectionId, const QString &documentId)
{
    const QString collection = QStringLiteral("databases.%1.collections.%2.documents").arg(databaseId, collectionId);
    return {QStringLiteral("documents"), collection, collection + u'.' + documentId};
}

} // namespace corvalind::server
