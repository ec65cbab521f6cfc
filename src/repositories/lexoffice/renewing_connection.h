#pragma once

#include "repositories/partner_repository/models/partner_connection.h"
#include "repositories/partner_repository/partner_repo.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace corvalind::lexoffice {

// A shop's connection to the accounting service as the service objects hold it: each call renews the access
// token first when it is about to die and keeps the renewed connection for the next call. Pages of the
// service open through the given opener (the default browser when none is given).
class RenewingConnection
{
public:
    using UrlOpener = std::function<void(const QUrl &)>;

    RenewingConnection(std::shared_ptr<PartnerRepository> partners, PartnerConnection connection,
                       UrlOpener openUrl = {});

    QCoro::Task<PartnerConnection> current();
    const PartnerConnection &connection() const { return m_connection; }
    // Opens the record's page (the path `prefix` + the id) below the service's web address and does not wait;
    // a failure is only logged.
    void openPage(const QString &prefix, const QString &id);

private:
    std::shared_ptr<PartnerRepository> m_partners;
    PartnerConnection m_connection;
    UrlOpener m_openUrl;
};

} // namespace corvalind::lexoffice
