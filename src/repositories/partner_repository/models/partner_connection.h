#pragma once

#include "repositories/partner_repository/models/partner_configuration.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind {

// A shop's connection to the accounting service. The refresh token stays on the server: clients read it as
// the empty text, and a renewal names the connection, not the token.
struct PartnerConnection
{
    PartnerConfiguration configuration;
    QString userId;
    QString accessToken;
    QDateTime accessDies;
    QString refreshToken;
    QDateTime refreshDies;
    QString id;

    // The tokens are kept when not given; the expiry times and the id always come from the arguments.
    struct Changes
    {
        std::optional<QString> accessToken{};
        QDateTime accessDies{};
        std::optional<QString> refreshToken{};
        QDateTime refreshDies{};
        QString id{};
    };
    PartnerConnection copyWith(const Changes &changes) const;

    bool operator==(const PartnerConnection &) const = default;
};

} // namespace corvalind
