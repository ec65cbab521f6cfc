#include "repositories/lexoffice/lexoffice_customer_contacts.h"

#include "core/logger.h"
#include "repositories/lexoffice/accounting_api.h"
#include "repositories/lexoffice/lex_customer_handler.h"

#include <QDesktopServices>

#include <algorithm>

namespace corvalind::lexoffice {

LexofficeCustomerContacts::LexofficeCustomerContacts(std::shared_ptr<PartnerRepository> partners,
                                                     PartnerConnection connection, UrlOpener openUrl)
    : m_partners(std::move(partners))
    , m_connection(std::move(connection))
    , m_openUrl(openUrl ? std::move(openUrl) : UrlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); }))
{ }

QCoro::Task<PartnerConnection> LexofficeCustomerContacts::current()
{
    const PartnerConfiguration configuration = m_connection.configuration;
    const PartnerConnection kept = m_connection;
    PartnerConnection renewed = co_await m_partners->refreshToken(configuration, kept);
    m_connection = renewed;
    co_return renewed;
}

QCoro::Task<Customer> LexofficeCustomerContacts::createContact(Customer customer)
{
    const PartnerConnection connection = co_await current();
    co_return co_await LexCustomerHandler::createLexofficeCustomer(connection, std::move(customer));
}

QCoro::Task<Customer> LexofficeCustomerContacts::updateContact(Customer customer)
{
    const PartnerConnection connection = co_await current();
    co_return co_await LexCustomerHandler::updateLexofficeCustomer(connection, std::move(customer));
}

QCoro::Task<Customer> LexofficeCustomerContacts::getContact(QString contactId)
{
    const PartnerConnection connection = co_await current();
    co_return co_await LexCustomerHandler::getLexofficeCustomer(connection, std::move(contactId));
}

QCoro::Task<QList<Customer>> LexofficeCustomerContacts::listAllContacts()
{
    const PartnerConnection connection = co_await current();
    QList<Customer> customers = co_await LexCustomerHandler::listLexofficeCustomers(connection);
    // The service's numbers are compared as texts, as the shop's list shows them.
    std::stable_sort(customers.begin(), customers.end(),
                     [](const Customer &a, const Customer &b) { return a.number > b.number; });
    co_return customers;
}

void LexofficeCustomerContacts::openContact(const QString &contactId)
{
    try {
        m_openUrl(QUrl(m_connection.configuration.webBase() + QStringLiteral("/contacts/") + pathSegment(contactId)));
    } catch (const std::exception &error) {
        Logger::instance().error(QStringLiteral("error opening a lexoffice contact ") +
                                 QString::fromUtf8(error.what()));
    }
}

} // namespace corvalind::lexoffice
