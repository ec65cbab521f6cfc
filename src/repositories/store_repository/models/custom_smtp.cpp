/*
 * Converts the mail server settings, keeping apart a password held here and one merely known to be
 * set.
 */
#include "repositories/store_repository/models/custom_smtp.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

CustomSMTP CustomSMTP::fromJson(const Json &json)
{
    CustomSMTP smtp{doc::requireString(json, "userName"), doc::stringOr(json, "password", QString()),
                    doc::requireString(json, "host"), doc::requireInt(json, "port"), doc::boolOr(json, "ssl", false)};
    // Without the key the flag follows the password: a text gives true, an empty one false.
    smtp.passwordSet = doc::boolOr(json, "passwordSet", !smtp.password.isEmpty());
    return smtp;
}

Json CustomSMTP::toJson() const
{
    Json json = Json::object();
    json["userName"] = corvalind::toJson(userName);
    if (!password.isEmpty())
        json["password"] = corvalind::toJson(password);
    json["host"] = corvalind::toJson(host);
    json["port"] = port;
    json["ssl"] = ssl;
    // Written only when no password goes along, since a password already implies it on reading.
    if (passwordSet && password.isEmpty())
        json["passwordSet"] = true;
    return json;
}

} // namespace corvalind
