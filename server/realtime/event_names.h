#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace corvalind::server {

// The event names of one change of the resource at `path` (pairs of kind and id, outermost first, e.g.
// {"databases", D}, {"collections", C}, {"documents", X}) with `action` ("create", "update", "delete"):
// every id also as "*", from the most specific name to "<kind>.*". Three levels give 22 names, two give 10.
QStringList eventNames(const std::vector<std::pair<QString, QString>> &path, const QString &action);

// The 22 event names of one document change.
QStringList documentEventNames(const QString &databaseId, const QString &collectionId, const QString &documentId,
                               const QString &action);
// The channels a document change is published on.
QStringList documentChannels(const QString &databaseId, const QString &collectionId, const QString &documentId);

// Names and channels of a function execution and of a session of the account.
QStringList executionEventNames(const QString &functionId, const QString &executionId, const QString &action);
QStringList executionChannels(const QString &functionId, const QString &executionId);
QStringList sessionEventNames(const QString &userId, const QString &sessionId, const QString &action);
QStringList accountChannels(const QString &userId);

} // namespace corvalind::server
