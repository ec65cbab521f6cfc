/*
 * Writes a role list as JSON text and reads it back; text that does not parse yields no roles, and
 * entries that are not strings are skipped.
 */
#include "server/storage/account_store.h"

namespace corvalind::server {

QString rolesText(const QStringList &roles) { return QString::fromUtf8(dumpJson(toJson(roles))); }

QStringList rolesOf(const QString &text)
{
    QStringList roles;
    const Json stored = tryParseJson(text.toUtf8()).value_or(Json::array());
    for (const auto &role : stored) {
        if (role.is_string())
            roles.append(toQString(role.get<std::string>()));
    }
    return roles;
}

} // namespace corvalind::server
