#pragma once

#include <QString>
#include <QStringList>

namespace corvalind::server {

// The 22 event names of one document change (action "create", "update" or "delete"), from the most
// specific to "databases.*".
QStringList documentEventNames(const QString &databaseId, const QString &collectionId, const QString &documentId,
                               const QString &action);
// The channels a document change is published on.
QStringList documentChannels(const QString &databaseId, const QString &collectionId, const QString &documentId);

} // namespace corvalind::server
