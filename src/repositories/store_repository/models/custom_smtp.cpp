#include "repositories/store_repository/models/custom_smtp.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

CustomSMTP CustomSMTP::fromJson(const Json &json)
{
    return {doc::requireString(json, "userName"), doc::requireString(json, "password"),
            doc::requireString(json, "host"), doc::requireInt(json, "port"), doc::boolOr(json, "ssl", false)};
}

Json CustomSMTP::toJson() const
{
    Json json = Json::object();
    json["userName"] = corvalind::toJson(userName);
    json["password"] = corvalind::toJson(password);
    json["host"] = corvalind::toJson(host);
    json["port"] = port;
    json["ssl"] = ssl;
    return json;
}

} // namespace corvalind
