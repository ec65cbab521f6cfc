/*
 * Copies a store notice with changes and converts it to and from JSON, where the group list is one
 * joined text.
 */
#include "repositories/store_repository/models/store_notice.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {
const QString groupSeparator = QStringLiteral(";;");
}

StoreNotice StoreNotice::copyWith(const Changes &changes) const
{
    // Positional: the order must be that of StoreNotice's members, not that of Changes.
    return {changes.groups.value_or(groups), changes.message.value_or(message),
            changes.errorBased.value_or(errorBased)};
}

StoreNotice StoreNotice::fromJson(const Json &json)
{
    // An empty text must skip split, which would give one empty name instead of the empty list
    // that means every job.
    const QString joined = doc::requireString(json, "groups");
    StoreNotice notice;
    // Only the ends are trimmed: blanks next to ";;" belong to the names.
    if (!joined.isEmpty())
        notice.groups = joined.trimmed().split(groupSeparator);
    notice.message = doc::requireString(json, "message");
    notice.errorBased = doc::requireBool(json, "errorBased");
    return notice;
}

Json StoreNotice::toJson() const
{
    Json json = Json::object();
    json["groups"] = corvalind::toJson(groups.join(groupSeparator));
    json["message"] = corvalind::toJson(message);
    json["errorBased"] = errorBased;
    return json;
}

} // namespace corvalind
