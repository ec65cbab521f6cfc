/*
 * Builds the event names and channel names that describe one change to a document, execution or
 * session. The event name functions lay their ids out as kind and id pairs and pass them to one
 * recursive helper, which pairs each id with its "*" form at every level. The channel functions
 * return fixed lists that share no state with the names.
 */
#include "server/realtime/event_names.h"

namespace corvalind::server {

namespace {

// The count grows as 2 * (names of the deeper levels + 1): the last level gives 2 * 2 = 4, two
// levels 2 * (4 + 1) = 10, three 2 * (10 + 1) = 22.
void appendNames(QStringList &names, const std::vector<std::pair<QString, QString>> &path, std::size_t level,
                 const QString &prefix, const QString &action)
{
    const auto &[kind, id] = path[level];
    for (const QString &part : {id, QStringLiteral("*")}) {
        const QString name = (prefix.isEmpty() ? QString() : prefix + u'.') + kind + u'.' + part;
        if (level + 1 == path.size())
            names << name + u'.' + action;
        else
            appendNames(names, path, level + 1, name, action);
        // Added after the deeper names, so a more specific name comes before the one it extends.
        names << name;
    }
}

} // namespace

QStringList eventNames(const std::vector<std::pair<QString, QString>> &path, const QString &action)
{
    QStringList names;
    // appendNames reads path[level] at once, so an empty path must stop here and gives no names.
    if (!path.empty())
        appendNames(names, path, 0, QString(), action);
    return names;
}

QStringList documentEventNames(const QString &databaseId, const QString &collectionId, const QString &documentId,
                               const QString &action)
{
    return eventNames({{QStringLiteral("databases"), databaseId},
                       {QStringLiteral("collections"), collectionId},
                       {QStringLiteral("documents"), documentId}},
                      action);
}

QStringList documentChannels(const QString &databaseId, const QString &collectionId, const QString &documentId)
{
    const QString collection = QStringLiteral("databases.%1.collections.%2.documents").arg(databaseId, collectionId);
    return {QStringLiteral("documents"), collection, collection + u'.' + documentId};
}

QStringList executionEventNames(const QString &functionId, const QString &executionId, const QString &action)
{
    return eventNames({{QStringLiteral("functions"), functionId}, {QStringLiteral("executions"), executionId}}, action);
}

QStringList executionChannels(const QString &functionId, const QString &executionId)
{
    return {QStringLiteral("executions"), QStringLiteral("executions.") + executionId,
            QStringLiteral("functions.") + functionId};
}

QStringList sessionEventNames(const QString &userId, const QString &sessionId, const QString &action)
{
    return eventNames({{QStringLiteral("users"), userId}, {QStringLiteral("sessions"), sessionId}}, action);
}

QStringList accountChannels(const QString &userId)
{
    return {QStringLiteral("account"), QStringLiteral("account.") + userId};
}

} // namespace corvalind::server
