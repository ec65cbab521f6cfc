/*
 * Translates between a stored connection document and a PartnerConnection. Reading first matches
 * the document's use case against the configurations handed in, so the result carries the whole
 * configuration; writing puts back only that configuration's application key.
 */
#include "repositories/partner_repository/entities/partner_connection_entity.h"

#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

PartnerConnection PartnerConnectionEntity::fromJson(const Json &json, const QList<PartnerConfiguration> &configurations)
{
    const QString useCase = doc::requireString(json, "useCase");
    PartnerConnection connection;
    bool known = false;
    // The loop runs to the end, so of two configurations with the same application key the later
    // one is taken.
    for (const PartnerConfiguration &configuration : configurations) {
        if (configuration.application == useCase) {
            connection.configuration = configuration;
            known = true;
        }
    }
    if (!known)
        throw DocumentError("no accounting service for use case " + useCase.toStdString());
    // Only the user id has a fallback text; a missing token, expiry time or document id fails the
    // read.
    connection.userId = doc::stringOr(json, "userId", kMissingUserId);
    connection.accessToken = doc::requireString(json, "accessToken");
    connection.accessDies = doc::requireDate(json, "accessDies");
    connection.refreshToken = doc::requireString(json, "refreshToken");
    connection.refreshDies = doc::requireDate(json, "refreshDies");
    connection.id = doc::requireString(json, "$id");
    return connection;
}

Json PartnerConnectionEntity::toJson(const PartnerConnection &connection)
{
    Json json = Json::object();
    json["useCase"] = connection.configuration.application.toStdString();
    json["userId"] = connection.userId.toStdString();
    json["accessToken"] = connection.accessToken.toStdString();
    // Both expiry times are written as UTC text, whatever time zone the QDateTime holds.
    json["accessDies"] = toIsoStringUtc(connection.accessDies).toStdString();
    json["refreshToken"] = connection.refreshToken.toStdString();
    json["refreshDies"] = toIsoStringUtc(connection.refreshDies).toStdString();
    json["id"] = connection.id.toStdString();
    return json;
}

} // namespace corvalind
