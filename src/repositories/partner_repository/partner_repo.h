#pragma once

#include "repositories/common/record_stream.h"
#include "repositories/partner_repository/models/partner_connection.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// The shop's connections to the accounting service: the sign-in, the renewal of the access token, the
// list of valid connections, their realtime channel and their removal.
class PartnerRepository
{
public:
    virtual ~PartnerRepository() = default;

    // Keeps a pending sign-in and opens the service's sign-in page; its address is returned as well.
    virtual QCoro::Task<QUrl> startLoginFlow(PartnerConfiguration configuration) = 0;
    // The connection with an access token that lives at least five more minutes.
    virtual QCoro::Task<PartnerConnection> refreshToken(PartnerConfiguration configuration,
                                                        PartnerConnection connection) = 0;
    virtual QCoro::Task<> removePartner(PartnerConfiguration configuration, PartnerConnection connection) = 0;
    virtual QCoro::Task<> cancelAllLexofficeSubscriptions(PartnerConfiguration configuration,
                                                          PartnerConnection connection) = 0;
    // Every change of a connection document; the value is the connection, or nothing for a document of
    // another use case or one that cannot be read.
    virtual RecordStream<PartnerConnection> *connectedPartners(std::optional<QString> useCase = std::nullopt) = 0;
    virtual QCoro::Task<QList<PartnerConnection>> listAllConnections() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
