#pragma once

#include "core/utils/json.h"
#include "repositories/partner_repository/models/partner_connection.h"

#include <QList>

namespace corvalind {

// The connection document. Its "useCase" names the configuration; a document of any other use case (a
// pending sign-in among them) is no connection and fails the read.
struct PartnerConnectionEntity
{
    static PartnerConnection fromJson(const Json &json, const QList<PartnerConfiguration> &configurations);
    static Json toJson(const PartnerConnection &connection);

    static inline const QString kMissingUserId = QStringLiteral("will be added later");
};

} // namespace corvalind
