/*
 * Holds the one connection that a service object's calls share and swaps it for the renewed one
 * whenever current() is awaited. Pages are opened from the same connection's configuration,
 * without touching the token.
 */
#include "repositories/lexoffice/renewing_connection.h"

#include "core/logger.h"
#include "repositories/lexoffice/accounting_api.h"

#include <QDesktopServices>

namespace corvalind::lexoffice {

RenewingConnection::RenewingConnection(std::shared_ptr<PartnerRepository> partners, PartnerConnection connection,
                                       UrlOpener openUrl)
    : m_partners(std::move(partners))
    , m_connection(std::move(connection))
    , m_openUrl(openUrl ? std::move(openUrl) : UrlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); }))
{ }

QCoro::Task<PartnerConnection> RenewingConnection::current()
{
    const PartnerConfiguration configuration = m_connection.configuration;
    // Copied before the wait, because another call may replace the member while this one is
    // suspended.
    const PartnerConnection kept = m_connection;
    PartnerConnection renewed = co_await m_partners->refreshToken(configuration, kept);
    // Reached only when the renewal succeeded; if it throws, the previous connection stays in
    // place.
    m_connection = renewed;
    co_return renewed;
}

void RenewingConnection::openPage(const QString &prefix, const QString &id)
{
    try {
        m_openUrl(QUrl(m_connection.configuration.webBase() + prefix + pathSegment(id)));
    } catch (const std::exception &error) {
        Logger::instance().error(QStringLiteral("error opening a page of the accounting service ") +
                                 QString::fromUtf8(error.what()));
    }
}

} // namespace corvalind::lexoffice
